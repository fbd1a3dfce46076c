"""The whole road on the bundled reentry example: the front end builds the engine's command
line, runs the built engine, reads what it wrote and draws it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import numpy as np
from matplotlib.colors import to_rgb
from matplotlib.image import imread
from mpl_toolkits.mplot3d import proj3d

from support import MAIN, REPO, png_size
from kavro_frontend.engine import EngineOptions, EngineRun, count_points, engine_command
from kavro_frontend.render import LOOP_COLOUR, render_png
from kavro_frontend.results import load_results


class BundledExample(unittest.TestCase):
    def test_front_end_runs_the_engine_on_the_reentry_example_and_draws_the_loop(self):
        build = os.environ.get("KAVRO_BUILD_DIR")
        self.assertTrue(build, "KAVRO_BUILD_DIR names the build folder (ctest sets it)")
        engine = Path(build) / "kavro-engine"
        self.assertTrue(engine.exists(), f"{engine} is not built")

        folder = tempfile.TemporaryDirectory(prefix="kavro-example-")
        self.addCleanup(folder.cleanup)
        root = Path(folder.name)
        shutil.copytree(REPO / "examples" / "reentry" / "input", root / "input")
        (root / "output").mkdir()

        points = count_points(root / "input" / "map.txt")
        self.assertEqual(points, 500)
        options = EngineOptions(str(root), "map.txt", points, period=220)
        self.assertEqual(options.problems(), [])
        events = []
        run = EngineRun(engine_command(engine, options), lambda kind, text: events.append(text))
        run.start()
        self.assertEqual(run.wait(), 0)
        self.assertIn("[KAVRO] Find loops", events)
        self.assertTrue(events[-1].startswith("[INFO] *** Calculation done in (s): "))

        results = load_results(root)
        self.assertGreaterEqual(len(results.loops), 1)
        # The example's activation circulates around the vertical line through (12.5, -30).
        x, y, _ = results.loops[0].core
        self.assertLess(((x - 12.5) ** 2 + (y + 30.0) ** 2) ** 0.5, 10.0)

        out = root / "example.png"
        drawn = subprocess.run([sys.executable, str(MAIN), "--render", str(root), str(out),
                                "--size", "640x480"], capture_output=True, text=True)
        self.assertEqual(drawn.returncode, 0, drawn.stderr)
        self.assertEqual(png_size(out), (640, 480))

        # The title counts what the result files hold, and the loop is in sight: its colour lies
        # at its projected centre and along its path, above the map.
        output = root / "output"
        loop_lines = (output / "result_loops_t0.csv").read_text().splitlines()
        focal_points = {line.split(",")[7] for line in
                        (output / "result_focal_t0.csv").read_text().splitlines()}
        drawing = render_png(results, out, 640, 480)
        self.assertTrue(drawing.title.startswith(
            f"{len(loop_lines)} reentrant circuit{'s' if len(loop_lines) > 1 else ''} "
            f"(cycle 220 ms), {len(focal_points) or 'no'} focal point"), drawing.title)
        image = imread(out)[:, :, :3]
        loop = results.loops[0]
        path = results.points[loop.nodes + loop.nodes[:1]]
        midpoints = (path[:-1] + path[1:]) / 2
        for name, xyz in [("centre", loop.core)] + [(f"edge {k}", m)
                                                     for k, m in enumerate(midpoints)]:
            with self.subTest(name):
                column, row = projected_pixel(drawing.axes, xyz, image.shape[0])
                near = image[max(row - 4, 0):row + 5, max(column - 4, 0):column + 5]
                self.assertTrue(has_colour(near, LOOP_COLOUR), f"no loop colour at {xyz}")
        # Everything else of the picture is free of that colour.
        self.assertLess(np.all(np.abs(image - to_rgb(LOOP_COLOUR)) < 0.08, axis=2).mean(), 0.05)


def projected_pixel(axes, xyz, height):
    """Column and row of the pixel where the 3-D point `xyz` lies in a rendered PNG."""
    x, y, _ = proj3d.proj_transform(*xyz, axes.get_proj())
    column, up = axes.transData.transform((x, y))
    return int(round(column)), int(round(height - up))


def has_colour(pixels, colour):
    return bool(np.any(np.all(np.abs(pixels - to_rgb(colour)) < 0.08, axis=2)))


if __name__ == "__main__":
    unittest.main()
