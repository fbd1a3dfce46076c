import json
import os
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

from mpl_toolkits.mplot3d.art3d import Poly3DCollection

from support import MAIN, SERIES, SINGLE, STARTED, copy_case, png_size, write_record
from kavro_frontend.render import ARROW_SPACING_MM, draw, findings_text, sparse_directions
from kavro_frontend.results import ResultError, load_results


def colours(collection):
    return {tuple(c) for c in collection.get_facecolor()}


def with_surface(root):
    """Gives a copy of a single-map case its input mesh (the output mesh's eight points in
    another order, and one vertex more) and the triangles over it."""
    input_folder = Path(root) / "input"
    input_folder.mkdir(exist_ok=True)
    mesh = (Path(root) / "output" / "LAT_mesh_p6.txt").read_text().splitlines()
    xyz = [line.split()[2:5] for line in mesh] + [["0", "0", "20"]]
    order = [8, 7, 6, 5, 4, 3, 2, 1, 0]
    (input_folder / "LAT_mesh_p6.txt").write_text(
        "".join(f"{k} : {' '.join(xyz[i])} -1\n" for k, i in enumerate(order)))
    # Vertex k of the input mesh is output point order[k]: the triangles fan around the top
    # scar point (output 6, input 2) and around the bottom one (output 7, input 1).
    ring = [8, 7, 6, 5, 4, 3]  # input vertices of output points 0..5
    fans = [(2, ring[k], ring[(k + 1) % 6]) for k in range(6)]
    fans += [(1, ring[(k + 1) % 6], ring[k]) for k in range(6)]
    (input_folder / "mesh_triangles.txt").write_text(
        "".join(f"{a} {b} {c}\n" for a, b, c in fans))


class Draw(unittest.TestCase):
    def test_single_map_layers(self):
        fig = Figure()
        results = load_results(SINGLE)
        d = draw(fig, results)
        # Six mesh points with activation times, coloured by them; the two scar points black.
        self.assertEqual(len(d.surface.get_offsets()), 6)
        np.testing.assert_array_equal(d.surface.get_array(), [0, 40, 80, 120, 160, 200])
        self.assertEqual(len(d.scar.get_offsets()), 2)
        self.assertEqual(colours(d.scar), {to_rgba("black")})
        self.assertEqual(d.colorbar.ax.get_ylabel(), "Activation time (ms)")
        # Each loop is a closed path through its points, back to the first.
        self.assertEqual(len(d.loops), 2)
        x, y, _ = d.loops[1].get_data_3d()
        np.testing.assert_allclose(x, [10, 5, -5, 10])
        np.testing.assert_allclose(y, [0, 8.66025, 8.66025, 0])
        self.assertEqual(len(d.cores.get_offsets()), 2)
        self.assertEqual(len(d.focal.get_offsets()), 1)
        self.assertEqual(len(d.roc.get_offsets()), 1)
        self.assertEqual(colours(d.roc), {to_rgba("white")})
        self.assertIsNone(d.inactive)
        # The loops lie above every other layer.
        others = [d.surface, d.scar, d.focal, d.roc]
        self.assertGreater(min(line.get_zorder() for line in d.loops),
                           max(layer.get_zorder() for layer in others))
        # No run record: the cycle length is not known.
        self.assertEqual(d.title, "2 reentrant circuits, 1 focal point\nSingle map")
        self.assertIn("2 reentrant circuits",
                      [t.get_text() for t in d.axes.get_legend().get_texts()][0])

    def test_propagation_arrows_off_by_default_under_a_loop(self):
        series = copy_case(SERIES)
        self.addCleanup(series.cleanup)
        # Window 100 has no loop; its front file gives two directions.
        (Path(series.name) / "output" / "front_t100_p4.csv").write_text(
            "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n"
            "110,1,10,10,0,1,0,0\n160,1,0,10,0,0,1,0\n")
        cases = [("loops, by default", SINGLE, None, None),
                 ("loops, asked for", SINGLE, None, True),
                 ("no loop, by default", series.name, 100, None),
                 ("no loop, switched off", series.name, 100, False)]
        for name, root, time, asked in cases:
            with self.subTest(name):
                results = load_results(root, time)
                d = draw(Figure(), results, directions=asked)
                shown = not results.loops if asked is None else asked
                self.assertEqual(d.directions is not None, shown)
                self.assertEqual(d.direction_count, len(results.front_xyz) if shown else 0)

    def test_arrows_are_sparse(self):
        # 200 directions 0.25 mm apart along x: one per 6 mm cell of the 50 mm.
        xyz = np.column_stack([np.arange(200) * 0.25 + 0.1, np.full(200, 3.0), np.zeros(200)])
        kept = sparse_directions(xyz)
        self.assertEqual(len(kept), 9)
        gaps = np.diff(xyz[kept, 0])
        self.assertTrue((gaps >= ARROW_SPACING_MM - 0.25).all(), gaps)
        self.assertEqual(len(sparse_directions(np.zeros((0, 3)))), 0)

    def test_series_window_without_loops(self):
        fig = Figure()
        d = draw(fig, load_results(SERIES, 100))
        self.assertEqual(d.loops, [])
        self.assertIsNone(d.cores)
        self.assertIsNone(d.scar)
        self.assertIsNotNone(d.focal)
        self.assertEqual(d.title, "no reentrant circuit, 1 focal point\n"
                                  "Time series, window t = 100 ms")
        # Redrawing replaces the drawing rather than adding to it.
        draw(fig, load_results(SERIES, 200))
        self.assertEqual(len(fig.axes), 2)  # the 3-D axes and the colour bar

    def test_surface_from_the_input_triangles(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        with_surface(case.name)
        results = load_results(case.name)
        self.assertEqual(results.surface.shape, (9, 3))
        self.assertEqual(results.triangles.shape, (12, 3))
        # Input vertex k is output point 8 - k; the two scar points and the extra vertex have no
        # activation time.
        np.testing.assert_array_equal(results.surface_lat[3:], [200, 160, 120, 80, 40, 0])
        self.assertTrue(np.isnan(results.surface_lat[:3]).all())
        d = draw(Figure(), results)
        self.assertIsInstance(d.surface, Poly3DCollection)
        self.assertEqual(len(d.surface.get_facecolor()), 12)
        self.assertEqual(d.colorbar.ax.get_ylabel(), "Activation time (ms)")

    def test_triangles_over_another_mesh_are_not_used(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        with_surface(case.name)
        mesh = Path(case.name) / "input" / "LAT_mesh_p6.txt"
        mesh.write_text(mesh.read_text().replace(" 10 0 0 ", " 11 0 0 "))
        results = load_results(case.name)
        self.assertIsNone(results.triangles)
        self.assertEqual(results.surface.shape, (8, 3))
        self.assertIn("mesh_triangles.txt is not used", " ".join(results.warnings))


class Findings(unittest.TestCase):
    """The title counts what the engine counts: one circuit per loop line, one focal point per
    distinct focal point of the focal file (which has a line per arrow), or what summary.json
    says when the run wrote one."""

    def case(self, loops: str, focal: str, summary=None, record=None):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        output = Path(case.name) / "output"
        (output / "result_loops_t0.csv").write_text(loops)
        (output / "result_focal_t0.csv").write_text(focal)
        if summary is not None:
            (output / "summary.json").write_text(json.dumps(summary))
        if record is not None:
            write_record(case.name, **record)
        return load_results(case.name)

    def test_counts_in_words(self):
        loop = "0,0,0,3,0.1,0.05,62.8,0,0,1,0.2,2,0.4\n"
        arrows = ["10,0,0,1,0,0,0,0,0,1,0\n", "10,0,0,1,0,0,0,0,0,2,0\n",
                  "5,8.66,0,1,0,0,0,1,0,2,0\n"]
        circuit = {"kind": "circuit"}
        cases = [
            ("nothing", "", "", None, None, "no reentrant circuit, no focal point"),
            ("arrows of one point", "", "".join(arrows[:2]), None, None,
             "no reentrant circuit, 1 focal point"),
            ("loop, two focal points, cycle from the record", loop, "".join(arrows), None,
             {"settings": {"period": 220}}, "1 reentrant circuit (cycle 220 ms), 2 focal points"),
            ("two loops", loop * 2, "", None, {"settings": {"period": 300}},
             "2 reentrant circuits (cycle 300 ms), no focal point"),
            ("summary.json", loop, "".join(arrows),
             {"schema": 1, "settings": {"period": 250},
              "times": [{"time": 0, "loop_count": 2, "focal_point_count": 3}],
              "sources": [{"kind": "focal"}, circuit]}, None,
             "2 reentrant circuits (cycle 250 ms), 3 focal points"),
            ("summary.json of a time series", loop, "",
             {"schema": 1, "settings": {"period": -1},
              "times": [{"time": 0, "loop_count": 1, "focal_point_count": 0}]}, None,
             "1 reentrant circuit, no focal point"),
            ("summary.json of another time", loop, "",
             {"schema": 1, "times": [{"time": 40, "loop_count": 3, "focal_point_count": 3}]},
             None, "1 reentrant circuit, no focal point"),
        ]
        for name, loops, focal, summary, record, text in cases:
            with self.subTest(name):
                self.assertEqual(findings_text(self.case(loops, focal, summary, record)), text)

    def test_summary_of_an_earlier_run_is_left_out(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        output = Path(case.name) / "output"
        write_record(case.name)
        (output / "summary.json").write_text('{"schema": 1, "times": []}')
        results = load_results(case.name)
        self.assertIsNone(results.summary)
        self.assertIn("(summary.json)", " ".join(results.warnings))

    def test_summary_that_is_not_one_is_refused(self):
        with self.assertRaisesRegex(ResultError, "summary.json is not a summary of schema 1"):
            self.case("", "", {"schema": 7, "times": []})

    def test_cycle_of_a_series_loop_is_measured_at_its_nodes(self):
        # Every point of the series fixture activates every 300 ms.
        self.assertEqual(findings_text(load_results(SERIES, 0)),
                         "1 reentrant circuit (cycle 300 ms), no focal point")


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

    def test_what_keeps_the_front_end_from_starting_is_one_line(self):
        # main.py run with some modules made impossible to import, and without a display.
        start = ("import runpy, sys; [sys.modules.__setitem__(m, None) for m in sys.argv[2:]]; "
                 "sys.argv = ['main.py'] + sys.argv[1].split(); "
                 "runpy.run_path(%r, run_name='__main__')" % str(MAIN))
        cases = [
            ("no display", "", [], "main.py: cannot open the window: no display ("),
            ("render without matplotlib", f"--render {SINGLE} out.png", ["matplotlib"],
             "sudo apt-get install python3-matplotlib"),
            ("window without numpy and matplotlib", "", ["numpy", "matplotlib"],
             "modules numpy, matplotlib, which"),
        ]
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for name, arguments, blocked, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as elsewhere:
                done = subprocess.run([sys.executable, "-c", start, arguments, *blocked],
                                      cwd=elsewhere, env=environment, capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("Traceback", done.stderr)
                self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)


if __name__ == "__main__":
    unittest.main()
