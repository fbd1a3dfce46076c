"""Paths shared by the front end's tests; importing it makes the front end's modules importable."""

import json
import shutil
import struct
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]
FRONTEND = REPO / "frontend"
MAIN = FRONTEND / "main.py"
DATA = REPO / "tests" / "launcher" / "data"
SINGLE = DATA / "single"
SERIES = DATA / "series"
# What a run of schema 2 adds to the single map: summary.json, whose findings differ from the
# result files' (two focal points of their own, the hexagon loop ranked first as a circuit, a
# focal source ranked second), the fields of t = 0 (other times than the display mesh's) and the
# input mesh they lie on.
RANKED = DATA / "ranked"

sys.path.insert(0, str(FRONTEND))


def png_size(path) -> tuple[int, int]:
    """Width and height from a PNG file's header; fails on anything that is not a PNG."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    assert data[12:16] == b"IHDR", "PNG without its header chunk"
    return struct.unpack(">II", data[16:24])


def copy_case(source: Path) -> tempfile.TemporaryDirectory:
    """A temporary copy of a fixture case; its folder is `.name` of the returned object."""
    folder = tempfile.TemporaryDirectory(prefix="kavro-frontend-")
    shutil.copytree(source, Path(folder.name), dirs_exist_ok=True)
    return folder


def ranked_case() -> tempfile.TemporaryDirectory:
    """A temporary copy of the single map with the files of RANKED added."""
    folder = copy_case(SINGLE)
    shutil.copytree(RANKED, Path(folder.name), dirs_exist_ok=True)
    return folder


def read_json(path) -> dict:
    return json.loads(Path(path).read_text())


def write_json(path, data) -> None:
    Path(path).write_text(json.dumps(data, indent=1) + "\n")


def projected_pixel(axes, xyz, height) -> tuple[int, int]:
    """Column and row of the pixel where the 3-D point `xyz` lies in a PNG of `height` rows
    rendered from the figure of `axes`."""
    from mpl_toolkits.mplot3d import proj3d
    x, y, _ = proj3d.proj_transform(*xyz, axes.get_proj())
    column, up = axes.transData.transform((x, y))
    return int(round(column)), int(round(height - up))


def colour_mask(pixels, colour, tolerance=0.08):
    """Where an RGB(A) image is within `tolerance` of `colour` in every channel."""
    import numpy as np
    from matplotlib.colors import to_rgb
    return np.all(np.abs(pixels[..., :3] - to_rgb(colour)) < tolerance, axis=-1)


STARTED = "2026-12-25T03:40:00Z"


def write_record(root, status="complete", leave_out=(), **fields):
    """Writes ROOT/output/run.json as the engine leaves it after the run of STARTED, listing every
    file now in the output folder but those named in `leave_out`; `fields` are added to it."""
    output = Path(root) / "output"
    files = [{"name": path.name, "bytes": len(data), "lines": data.count(b"\n")}
             for path in sorted(output.iterdir())
             if path.is_file() and path.name not in ("run.json", "kavro.lock", *leave_out)
             for data in [path.read_bytes()]]
    record = {"schema": 1, "program": "kavro-engine", "version": "0.1.0", "command_line": [],
              "started": STARTED, "finished": None if status == "running" else STARTED,
              "status": status, "exit_status": 0, "settings": {}, "files": files, **fields}
    (output / "run.json").write_text(json.dumps(record, indent=2) + "\n")
