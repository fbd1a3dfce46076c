import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import numpy as np
from matplotlib.colors import to_rgba
from matplotlib.figure import Figure

from support import MAIN, SERIES, SINGLE, STARTED, copy_case, png_size, write_record
from kavro_frontend.render import draw
from kavro_frontend.results import load_results


def colours(collection):
    return {tuple(c) for c in collection.get_facecolor()}


class Draw(unittest.TestCase):
    def test_single_map_layers(self):
        fig = Figure()
        d = draw(fig, load_results(SINGLE))
        # Six mesh points with activation times, coloured by them; the two scar points black.
        self.assertEqual(len(d.surface.get_offsets()), 6)
        np.testing.assert_array_equal(d.surface.get_array(), [0, 40, 80, 120, 160, 200])
        self.assertEqual(len(d.scar.get_offsets()), 2)
        self.assertEqual(colours(d.scar), {to_rgba("black")})
        self.assertIsNotNone(d.colorbar)
        self.assertEqual(d.colorbar.ax.get_ylabel(), "Activation time")
        # Each loop is a closed path through its points, back to the first.
        self.assertEqual(len(d.loops), 2)
        x, y, _ = d.loops[1].get_data_3d()
        np.testing.assert_allclose(x, [10, 5, -5, 10])
        np.testing.assert_allclose(y, [0, 8.66025, 8.66025, 0])
        self.assertEqual(len(d.cores.get_offsets()), 2)
        self.assertIsNotNone(d.focal)
        self.assertIsNotNone(d.directions)
        self.assertEqual(len(d.roc.get_offsets()), 1)
        self.assertEqual(colours(d.roc), {to_rgba("white")})
        self.assertIsNone(d.inactive)
        self.assertIn("2 loop(s), 1 focal source(s)", d.axes.get_title())

    def test_series_window_without_loops(self):
        fig = Figure()
        d = draw(fig, load_results(SERIES, 100))
        self.assertEqual(d.loops, [])
        self.assertIsNone(d.cores)
        self.assertIsNone(d.scar)
        self.assertIsNotNone(d.focal)
        self.assertIn("window t = 100: 0 loop(s), 1 focal source(s)", d.axes.get_title())
        # Redrawing replaces the drawing rather than adding to it.
        draw(fig, load_results(SERIES, 200))
        self.assertEqual(len(fig.axes), 2)  # the 3-D axes and the colour bar


class HeadlessRender(unittest.TestCase):
    def render(self, *args, cwd=None):
        return subprocess.run([sys.executable, str(MAIN), "--render", *args], cwd=cwd,
                              capture_output=True, text=True, timeout=120)

    def test_png_of_the_requested_size(self):
        cases = [
            ("single map, default size", SINGLE, [], (1200, 900)),
            ("single map, given size", SINGLE, ["--size", "640x480"], (640, 480)),
            ("series window", SERIES, ["--time", "200", "--size", "500x400"], (500, 400)),
        ]
        for name, root, extra, size in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as elsewhere:
                out = Path(elsewhere) / "picture.png"
                done = self.render(str(root), str(out), *extra, cwd=elsewhere)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(png_size(out), size)

    def test_failures_exit_with_status_2_and_say_why(self):
        with tempfile.TemporaryDirectory() as elsewhere:
            out = Path(elsewhere) / "picture.png"
            cases = [
                ("unknown time", [str(SERIES), str(out), "--time", "50"],
                 "no results for time 50"),
                ("no output folder", [elsewhere, str(out)], "no output folder"),
                ("bad size", [str(SINGLE), str(out), "--size", "big"],
                 "'big' is not WIDTHxHEIGHT"),
            ]
            for name, args, message in cases:
                with self.subTest(name):
                    done = self.render(*args)
                    self.assertEqual(done.returncode, 2)
                    self.assertIn(message, done.stderr)
                    self.assertFalse(out.exists())

    def test_says_which_run_and_warns_on_standard_error(self):
        case = copy_case(SERIES)
        self.addCleanup(case.cleanup)
        output = Path(case.name) / "output"
        out = Path(case.name) / "picture.png"
        cases = [
            ("no record", None, "",
             f"main.py: warning: {output} has no run record (run.json)"),
            ("record without the window 200", ["result_loops_t200.csv"],
             f"Results of the run of {STARTED} (complete)\n",
             f"main.py: warning: 1 result file in {output} is not of the run of {STARTED} and "
             "left out (result_loops_t200.csv)\n"),
        ]
        for name, leave_out, stdout, stderr in cases:
            with self.subTest(name):
                if leave_out is not None:
                    write_record(case.name, leave_out=leave_out)
                done = self.render(case.name, str(out))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, stdout)
                self.assertTrue(done.stderr.startswith(stderr), done.stderr)

    def test_record_of_a_run_in_progress_is_refused(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        write_record(case.name, "running")
        out = Path(case.name) / "picture.png"
        done = self.render(case.name, str(out))
        self.assertEqual(done.returncode, 2)
        self.assertIn('run.json has the status "running"', done.stderr)
        self.assertFalse(out.exists())

    def test_time_needs_render(self):
        done = subprocess.run([sys.executable, str(MAIN), "--time", "3"], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("--time goes with --render", done.stderr)


class Window(unittest.TestCase):
    def test_window_module_imports_without_a_display(self):
        import kavro_frontend.app as app
        self.assertTrue(callable(app.run_app))


if __name__ == "__main__":
    unittest.main()
