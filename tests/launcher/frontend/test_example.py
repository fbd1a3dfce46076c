"""The whole road on the bundled examples: the front end builds the engine's command line, runs
the built engine, reads what it wrote and draws it; the picture shows the answer of summary.json
where the run put it, and the near side of the surface hides the far side."""

import dataclasses
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from types import SimpleNamespace

import matplotlib

matplotlib.use("Agg")
import numpy as np
from matplotlib import colormaps
from matplotlib.image import imread

from support import MAIN, REPO, colour_mask, png_size, projected_pixel, read_json
from kavro_frontend.engine import EngineOptions, EngineRun, count_points, engine_command
from kavro_frontend.render import (ANSWER_COLOUR, DEFAULT_VIEW, LAT_COLOURMAP, eye_direction,
                                   render_png)
from kavro_frontend.results import load_results

SIZE = (800, 600)


def engine_path() -> Path:
    build = os.environ.get("KAVRO_BUILD_DIR")
    assert build, "KAVRO_BUILD_DIR names the build folder (ctest sets it)"
    engine = Path(build) / "kavro-engine"
    assert engine.exists(), f"{engine} is not built"
    return engine


def example_case(name: str) -> Path:
    """A temporary case folder with the inputs of examples/NAME and an empty output folder."""
    folder = tempfile.TemporaryDirectory(prefix=f"kavro-example-{name}-")
    unittest.addModuleCleanup(folder.cleanup)
    root = Path(folder.name)
    shutil.copytree(REPO / "examples" / name / "input", root / "input")
    (root / "output").mkdir()
    return root


def run_example(name: str) -> Path:
    """examples/NAME run by the engine with the options of its command.txt (a time series with
    its fields, so that every window ranks its sources)."""
    root = example_case(name)
    options = (REPO / "examples" / name / "command.txt").read_text().split()
    if "--period" not in options and "--fields" not in options:
        options += ["--fields", "1"]
    done = subprocess.run([str(engine_path()), *options, "--root", str(root)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return root


def answer_of(root: Path, time: int) -> tuple[dict, str]:
    """The top source and the answer that summary.json gives for `time`, read as JSON."""
    summary = read_json(root / "output" / "summary.json")
    entry = next(t for t in summary["times"] if t["time"] == time)
    found = entry if "answer" in entry else summary
    return found["top_source"], found["answer"]


def near_side_mask(pixels: np.ndarray, shape) -> np.ndarray:
    """The pixels within the discs around `pixels` (columns, rows of projected points) of 0.6 times
    their spacing on the screen (the 90th percentile of the distance to the nearest other one):
    where those points' surface lies, holes of the surface left out."""
    gaps = np.linalg.norm(pixels[:, None, :] - pixels[None, :, :], axis=2)
    np.fill_diagonal(gaps, np.inf)
    radius = 0.6 * np.percentile(gaps.min(axis=1), 90)
    mask = np.zeros(shape, dtype=bool)
    reach = int(np.ceil(radius))
    for dx in range(-reach, reach + 1):
        for dy in range(-reach, reach + 1):
            if dx * dx + dy * dy > radius * radius:
                continue
            columns = np.round(pixels[:, 0]).astype(int) + dx
            rows = np.round(pixels[:, 1]).astype(int) + dy
            keep = (0 <= rows) & (rows < shape[0]) & (0 <= columns) & (columns < shape[1])
            mask[rows[keep], columns[keep]] = True
    return mask


def far_side_showing(results, view, out: Path) -> tuple[float, int]:
    """The share of the pixels of the near side that show the far side, and their number. The
    surface is drawn with two times: the earliest (red) on the half of it behind its centre as
    seen from the view, the latest elsewhere. The pixels of the near side are those where its
    points lie well in front of the centre (farther than half the surface's radius towards the
    viewer): an opaque drawing shows the near side alone there, and the far side only through a
    hole of the surface."""
    xyz = results.surface
    centre = (np.nanmin(xyz, axis=0) + np.nanmax(xyz, axis=0)) / 2
    toward = (xyz - centre) @ eye_direction(SimpleNamespace(elev=view[0], azim=view[1]))
    radius = np.nanmax(np.linalg.norm(xyz - centre, axis=1))
    two_sided = dataclasses.replace(results, surface_lat=np.where(toward < 0, 0.0, 1.0),
                                    lat_offset_ms=None)
    drawing = render_png(two_sided, out, *SIZE, layers=(), directions=False, view=view)
    image = imread(out)[:, :, :3]
    near = np.array([projected_pixel(drawing.axes, p, image.shape[0])
                     for p in xyz[toward > 0.5 * radius]], dtype=float)
    inside = near_side_mask(near, image.shape[:2])
    # Not where the rank-1 marker and the circuit's path lie over the surface.
    inside &= ~colour_mask(image, ANSWER_COLOUR, tolerance=0.3)
    far = colour_mask(image, colormaps[LAT_COLOURMAP](0.0), tolerance=0.15)
    return float(far[inside].mean()), int(inside.sum())


def distance_to_path(pixels: np.ndarray, corners: np.ndarray) -> np.ndarray:
    """The distance of each pixel (column, row) from the closed polyline through `corners`."""
    best = np.full(len(pixels), np.inf)
    for a, b in zip(corners, np.roll(corners, -1, axis=0)):
        along = np.clip(((pixels - a) @ (b - a)) / max(float((b - a) @ (b - a)), 1e-9), 0, 1)
        best = np.minimum(best, np.linalg.norm(pixels - (a + along[:, None] * (b - a)), axis=1))
    return best


class BundledExamples(unittest.TestCase):
    def test_front_end_runs_the_engine_on_the_reentry_example(self):
        root = example_case("reentry")
        points = count_points(root / "input" / "map.txt")
        self.assertEqual(points, 500)
        options = EngineOptions(str(root), "map.txt", points, period=220)
        self.assertEqual(options.problems(), [])
        events = []
        run = EngineRun(engine_command(engine_path(), options),
                        lambda kind, text: events.append(text))
        run.start()
        self.assertEqual(run.wait(), 0)
        self.assertIn("[KAVRO] Find loops", events)
        self.assertTrue(events[-1].startswith("[INFO] *** Calculation done in (s): "))

        out = root / "example.png"
        drawn = subprocess.run([sys.executable, str(MAIN), "--render", str(root), str(out),
                                "--size", "640x480"], capture_output=True, text=True)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        self.assertEqual(png_size(out), (640, 480))
        # The example's activation circulates around the vertical line through (12.5, -30).
        top, _ = answer_of(root, 0)
        self.assertEqual(top["kind"], "circuit")
        self.assertLess(np.hypot(top["x"] - 12.5, top["y"] + 30.0), 5.0)

    def test_the_answer_is_drawn_where_the_run_put_it(self):
        cases = [("reentry", None), ("focal", None), ("series-reentry", 55)]
        for name, time in cases:
            with self.subTest(name):
                root = run_example(name)
                results = load_results(root, time)
                top, answer = answer_of(root, results.time)
                out = root / "answer.png"
                drawing = render_png(results, out, *SIZE)
                self.assertEqual(drawing.title, answer)
                self.assertEqual(drawing.axes.figure._suptitle.get_text(), answer)

                image = imread(out)[:, :, :3]
                place = (top["x"], top["y"], top["z"])
                column, row = projected_pixel(drawing.axes, place, image.shape[0])
                near = image[max(row - 6, 0):row + 7, max(column - 6, 0):column + 7]
                self.assertTrue(colour_mask(near, ANSWER_COLOUR).any(),
                                f"no rank-1 colour at {place}")
                # That colour is the answer's alone: its marker, a circuit's path and the legend.
                rows, columns = np.nonzero(colour_mask(image, ANSWER_COLOUR))
                pixels = np.column_stack([columns, rows]).astype(float)
                legend = drawing.axes.get_legend().get_window_extent()
                off = ~((legend.x0 <= columns) & (columns <= legend.x1)
                        & (legend.y0 <= image.shape[0] - rows)
                        & (image.shape[0] - rows <= legend.y1))
                off &= np.hypot(columns - column, rows - row) > 20
                if top["kind"] == "circuit":
                    corners = np.array([projected_pixel(drawing.axes, p, image.shape[0])
                                        for p in top["path"]], dtype=float)
                    off &= distance_to_path(pixels, corners) > 6
                    on_path = distance_to_path(pixels, corners) <= 3
                    self.assertGreater(on_path.sum(), 100, "the circuit's path is not drawn")
                self.assertEqual(int(off.sum()), 0, "the rank-1 colour away from rank 1")

    def test_the_far_side_does_not_show_through(self):
        for name in ("reentry", "focal"):
            root = run_example(name)
            results = load_results(root)
            self.assertIsNone(results.triangles)  # the examples' points are drawn on their own
            answer_view = render_png(results, root / "view.png", *SIZE).view
            for view in (answer_view, DEFAULT_VIEW, (-20.0, 135.0)):
                with self.subTest(name, view=view):
                    showing, pixels = far_side_showing(results, view, root / "sides.png")
                    self.assertGreater(pixels, 20000)
                    self.assertLess(showing, 0.001)

    def test_markers_behind_the_surface_are_left_out(self):
        # The focal search's points lie around the focus: seen from its side they are in
        # sight, from the other side the sphere hides them.
        root = run_example("focal")
        results = load_results(root)
        xyz = results.surface
        centre = (np.nanmin(xyz, axis=0) + np.nanmax(xyz, axis=0)) / 2
        radius = np.nanmax(np.linalg.norm(xyz - centre, axis=1))
        elevation, azimuth = render_png(results, root / "focal.png", *SIZE).view
        tested = 0
        for view in ((elevation, azimuth), (-elevation, azimuth + 180)):
            with self.subTest(view=view):
                drawing = render_png(results, root / "focal.png", *SIZE, view=view)
                points = np.array([p.position for p in results.findings.focal_points])
                toward = (points - centre) @ eye_direction(drawing.axes)
                clear = np.abs(toward) > 0.3 * radius
                np.testing.assert_array_equal(drawing.focal.hidden[clear], toward[clear] < 0)
                tested += int(clear.sum())
        self.assertGreater(tested, 2 * len(results.findings.focal_points) * 0.8)


if __name__ == "__main__":
    unittest.main()
