"""The whole road on the bundled reentry example: the front end builds the engine's command
line, runs the built engine, reads what it wrote and draws it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from support import MAIN, REPO, png_size
from kavro_frontend.engine import EngineOptions, EngineRun, count_points, engine_command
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


if __name__ == "__main__":
    unittest.main()
