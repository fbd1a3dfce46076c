"""Reading a finished output folder of the engine.

The engine leaves its results in ROOT/output/: per analysed time t the loops
(result_loops_t<t>.csv) and focal sources (result_focal_t<t>.csv), and, for a point count n,
the points the loops and focal sources index (LAT_p<n>.txt), the mesh (LAT_mesh_p<n>.txt), scar
(scar_p<n>.csv, single maps only), propagation directions (front_t<t>_p<n>.csv) and ROC keys
(roc_t<t>_p<n>.txt). A single map has the one time 0; a time series one time per window.
"""

from __future__ import annotations

import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

# The fixed fifth value of a line of the mesh file the engine writes.
_MESH_CONSTANT = "-1000.0"


class ResultError(Exception):
    """An output folder that cannot be drawn; the message says what is wrong and where."""


@dataclass
class Loop:
    core: np.ndarray  # x, y, z of the loop's centre
    amount: int
    variance: float
    intervar: float
    length: float
    nodes: list[int]  # indices into Results.points, in cycle order
    phases: list[float]


@dataclass
class Results:
    root: Path
    time: int
    times: list[int]  # every analysed time found in the folder, ascending
    series: bool  # a time series (no scar file) rather than a single map
    points: np.ndarray  # (n, 3): the points that loops and focal sources index
    surface: np.ndarray  # (m, 3): the points drawn coloured by activation time
    surface_lat: np.ndarray  # (m,): activation time per surface point, NaN where none
    scar: np.ndarray  # (k, 3)
    loops: list[Loop]
    focal: list[tuple[int, int]]  # (focal point, partner point), indices into points
    front_xyz: np.ndarray  # (d, 3): where a propagation direction is known
    front_dir: np.ndarray  # (d, 3): unit direction there
    roc: np.ndarray  # (r, 3)
    point_count: int | None = field(default=None)


def _empty3() -> np.ndarray:
    return np.zeros((0, 3))


def _lines(path: Path) -> list[tuple[int, str]]:
    """The non-blank lines of a text file with their 1-based numbers."""
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        raise ResultError(f"cannot read {path}: {error.strerror}") from error
    return [(number, line.strip()) for number, line in enumerate(text.splitlines(), 1)
            if line.strip()]


def _number(token: str, path: Path, number: int) -> float:
    try:
        return float(token)
    except ValueError:
        raise ResultError(f"{path} line {number}: '{token}' is not a number") from None


def _index(token: str, path: Path, number: int) -> int:
    try:
        return int(token)
    except ValueError:
        raise ResultError(f"{path} line {number}: '{token}' is not a point index") from None


def _csv_rows(path: Path, min_fields: int, header: str | None = None):
    """The rows of a comma-separated file, each split into fields, with their line numbers."""
    rows = []
    for number, line in _lines(path):
        if header is not None and number == 1 and line == header:
            continue
        fields = line.split(",")
        if len(fields) < min_fields:
            raise ResultError(
                f"{path} line {number}: {len(fields)} fields, at least {min_fields} expected")
        rows.append((number, fields))
    return rows


def _xyz_file(path: Path) -> np.ndarray:
    """Points of a scar or ROC file: "x,y,z,<colour>" per line."""
    if not path.is_file():
        return _empty3()
    coords = [[_number(f, path, n) for f in fields[:3]] for n, fields in _csv_rows(path, 3)]
    return np.array(coords, dtype=float).reshape(-1, 3)


def _point_lines(path: Path) -> list[tuple[int, list[float]]]:
    """Lines "label : v1 v2 ..." as their values; at least x, y and z."""
    result = []
    for number, line in _lines(path):
        label, separator, rest = line.partition(" : ")
        if not separator:
            raise ResultError(f"{path} line {number}: no ' : ' after the point label")
        tokens = rest.split()
        if len(tokens) < 3:
            raise ResultError(f"{path} line {number}: x, y and z expected")
        result.append((number, tokens))
    return result


def first_activation_after(series: list[float], time: float) -> float:
    """The first activation of a series later than `time`, or its first one when none is later
    (the engine's choice for a window); NaN for an empty series. The series ends at its first
    -1."""
    values = []
    for value in series:
        if value == -1:
            break
        values.append(value)
    if not values:
        return math.nan
    for value in values:
        if value > time:
            return value
    return values[0]


def _read_points(path: Path) -> tuple[np.ndarray, list[list[float]]]:
    """Coordinates and the values after them (activation time or series) of a point file."""
    coords, values = [], []
    for number, tokens in _point_lines(path):
        numbers = [_number(t, path, number) for t in tokens]
        coords.append(numbers[:3])
        values.append(numbers[3:])
    return np.array(coords, dtype=float).reshape(-1, 3), values


def _is_written_mesh(path: Path) -> bool:
    """Whether a mesh file is the engine's own (x y z lat -1000.0 speed), not a copied input."""
    lines = _point_lines(path)
    return bool(lines) and all(len(t) == 6 and t[4] == _MESH_CONSTANT for _, t in lines)


def _times(output: Path) -> list[int]:
    pattern = re.compile(r"result_loops_t(-?\d+)\.csv")
    times = {int(m.group(1)) for p in output.iterdir() if (m := pattern.fullmatch(p.name))}
    return sorted(times)


def _point_count(output: Path, time: int) -> int | None:
    """The point count n of the run that wrote time `time`: from that time's front or ROC file,
    else from the only (or the newest) LAT_p<n>.txt."""
    for stem in (f"front_t{time}_p", f"roc_t{time}_p"):
        pattern = re.compile(re.escape(stem) + r"(\d+)\.(csv|txt)")
        found = sorted(int(m.group(1)) for p in output.iterdir()
                       if (m := pattern.fullmatch(p.name)))
        if found:
            return found[-1]
    pattern = re.compile(r"LAT_p(\d+)\.txt")
    candidates = [(p.stat().st_mtime, int(m.group(1))) for p in output.iterdir()
                  if (m := pattern.fullmatch(p.name))]
    if not candidates:
        return None
    return max(candidates)[1]


def _loops(path: Path, point_total: int) -> list[Loop]:
    loops = []
    if not path.is_file():
        return loops
    for number, fields in _csv_rows(path, 7):
        if (len(fields) - 7) % 2:
            raise ResultError(f"{path} line {number}: a point index without its phase")
        values = [_number(f, path, number) for f in fields[:7]]
        nodes = [_index(f, path, number) for f in fields[7::2]]
        phases = [_number(f, path, number) for f in fields[8::2]]
        for node in nodes:
            if not 0 <= node < point_total:
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {point_total} points")
        loops.append(Loop(np.array(values[:3]), int(values[3]), values[4], values[5],
                          values[6], nodes, phases))
    return loops


def _focal(path: Path, point_total: int) -> list[tuple[int, int]]:
    pairs = []
    if not path.is_file():
        return pairs
    for number, fields in _csv_rows(path, 11):
        key = _index(fields[7], path, number)
        partner = _index(fields[9], path, number)
        for node in (key, partner):
            if not 0 <= node < point_total:
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {point_total} points")
        pairs.append((key, partner))
    return pairs


def _front(path: Path) -> tuple[np.ndarray, np.ndarray]:
    if not path.is_file():
        return _empty3(), _empty3()
    header = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed"
    rows = [[_number(f, path, n) for f in fields[2:8]]
            for n, fields in _csv_rows(path, 8, header)]
    data = np.array(rows, dtype=float).reshape(-1, 6)
    return data[:, :3], data[:, 3:]


def load_results(root: str | Path, time: int | None = None) -> Results:
    """The results of one analysed time (the first one when `time` is None) under ROOT/output."""
    root = Path(root)
    output = root / "output"
    if not output.is_dir():
        raise ResultError(f"no output folder: {output}")
    times = _times(output)
    if not times:
        raise ResultError(f"no results in {output} (no result_loops_t<time>.csv)")
    if time is None:
        time = times[0]
    elif time not in times:
        listed = ", ".join(str(t) for t in times)
        raise ResultError(f"no results for time {time} in {output}; times found: {listed}")

    n = _point_count(output, time)
    points_file = output / f"LAT_p{n}.txt"
    mesh_file = output / f"LAT_mesh_p{n}.txt"
    scar_file = output / f"scar_p{n}.csv"
    series = not scar_file.is_file()

    points, point_values = (_read_points(points_file) if n is not None and points_file.is_file()
                            else (_empty3(), []))
    if mesh_file.is_file() and not (series and _is_written_mesh(mesh_file)):
        surface, surface_values = _read_points(mesh_file)
    else:
        # A time series whose mesh file holds one window's fields only: its measured points
        # carry the series.
        surface, surface_values = points, point_values
    if series:
        lat = [first_activation_after(v, time) for v in surface_values]
    else:
        lat = [v[0] if v else math.nan for v in surface_values]
    surface_lat = np.array(lat, dtype=float).reshape(-1)

    front_xyz, front_dir = _front(output / f"front_t{time}_p{n}.csv")
    return Results(
        root=root,
        time=time,
        times=times,
        series=series,
        points=points,
        surface=surface,
        surface_lat=surface_lat,
        scar=_xyz_file(scar_file),
        loops=_loops(output / f"result_loops_t{time}.csv", len(points)),
        focal=_focal(output / f"result_focal_t{time}.csv", len(points)),
        front_xyz=front_xyz,
        front_dir=front_dir,
        roc=_xyz_file(output / f"roc_t{time}_p{n}.txt"),
        point_count=n,
    )
