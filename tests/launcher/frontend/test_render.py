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
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import to_rgba
from matplotlib.figure import Figure

from mpl_toolkits.mplot3d.art3d import Poly3DCollection

from support import (MAIN, SERIES, SINGLE, STARTED, copy_case, png_size, ranked_case, read_json,
                     write_json, write_record)
from kavro_frontend.render import (ANSWER_COLOUR, ARROW_SPACING_MM, DEFAULT_LAYERS, LAYERS,
                                   RANKED_COLOUR, ROC_LAYER, ROC_MEANING, draw, findings_text,
                                   sparse_directions)
from kavro_frontend.results import DISPLAY_MESH, FIELDS, load_results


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
        np.testing.assert_array_equal(d.surface_values, [0, 40, 80, 120, 160, 200])
        self.assertEqual(len(d.scar.get_offsets()), 2)
        self.assertEqual(colours(d.scar), {to_rgba("black")})
        self.assertEqual(d.colorbar.ax.get_ylabel(), "Activation time (ms)")
        # Each loop is a closed path through its points, back to the first.
        self.assertEqual(len(d.loops), 2)
        x, y, _ = d.loops[1].get_data_3d()
        np.testing.assert_allclose(x, [10, 5, -5, 10])
        np.testing.assert_allclose(y, [0, 8.66025, 8.66025, 0])
        self.assertEqual(len(d.focal.get_offsets()), 1)
        self.assertIsNone(d.roc)  # a layer that is off unless asked for
        self.assertEqual(d.inactive_count, 0)
        # No summary.json: nothing ranked, the result files' findings counted in the title.
        self.assertIsNone(d.answer)
        self.assertEqual(d.labels, [])
        self.assertEqual(d.title, "2 reentrant circuits, 1 focal point")
        self.assertEqual(d.subtitle,
                         "Single map; counted from the result files (no summary.json)")
        self.assertIn("2 loops of the loop search (not ranked)",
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
                shown = not results.findings.loops if asked is None else asked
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
        self.assertIsNone(d.scar)
        self.assertIsNotNone(d.focal)
        self.assertEqual(d.title, "no reentrant circuit, 1 focal point")
        self.assertTrue(d.subtitle.startswith("Time series, window t = 100 ms;"), d.subtitle)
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


def loop_entry(nodes, cycle):
    """A loop of summary.json over points of the single map's ring."""
    return {"centre": {"x": 0, "y": 0, "z": 0}, "cycle_ms": cycle, "rank": None,
            "nodes": [{"node": k, "x": 0, "y": 0, "z": 0, "phase_ms": 0} for k in nodes]}


class Findings(unittest.TestCase):
    """Without an answer in words the title counts what the engine counts: a loop per line of
    the loop file, a focal point per distinct point of the focal file (which has a line per
    arrow), or the loops and focal points of summary.json when the run wrote one."""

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
        focal_points = [{"point": k, "x": 0, "y": 0, "z": 0, "arrows": 1} for k in range(3)]
        cases = [
            ("nothing", "", "", None, None, "no reentrant circuit, no focal point"),
            ("arrows of one point", "", "".join(arrows[:2]), None, None,
             "no reentrant circuit, 1 focal point"),
            ("loop, two focal points, cycle from the record", loop, "".join(arrows), None,
             {"settings": {"period": 220}}, "1 reentrant circuit (cycle 220 ms), 2 focal points"),
            ("two loops", loop * 2, "", None, {"settings": {"period": 300}},
             "2 reentrant circuits (cycle 300 ms), no focal point"),
            # A time series' loops have no cycle but the one the engine measured.
            ("time series without summary.json", loop, "", None, {"settings": {"period": -1}},
             "1 reentrant circuit, no focal point"),
            ("summary.json, not the result files", loop, "".join(arrows),
             {"schema": 2, "settings": {"period": 250},
              "times": [{"time": 0, "loops": [loop_entry([0, 1], 250), loop_entry([2, 3], 250)],
                         "focal_points": focal_points}]}, {"settings": {"period": 250}},
             "2 reentrant circuits (cycle 250 ms), 3 focal points"),
            ("summary.json of a time series, its loops' cycles", loop, "",
             {"schema": 2, "settings": {"period": -1},
              "times": [{"time": 0, "loops": [loop_entry([0, 1], 212), loop_entry([1, 2], 231)],
                         "focal_points": []}]}, {"settings": {"period": -1}},
             "2 reentrant circuits (cycles 212-231 ms), no focal point"),
        ]
        for name, loops, focal, summary, record, text in cases:
            with self.subTest(name):
                results = self.case(loops, focal, summary, record)
                self.assertEqual(findings_text(results), text)
                self.assertEqual(draw(Figure(), results).title, text)


def series_summary(answers: dict[int, str]) -> dict:
    """A summary.json of the series fixture whose windows each rank a focal source at a point of
    theirs, with its own answer."""
    places = {0: (0, 0, 0), 100: (10, 0, 0), 200: (10, 10, 0)}
    times = []
    for time, answer in answers.items():
        x, y, z = places[time]
        source = {"rank": 1, "kind": "focal", "x": x, "y": y, "z": z, "vertex": -1,
                  "score": 0.5, "path": []}
        times.append({"time": time, "loops": [], "focal_points": [], "sources": [source],
                      "answer": answer, "fields": {"time": time, "times": "plain"}})
    return {"schema": 2, "settings": {"period": -1}, "times": times}


class Answer(unittest.TestCase):
    """The ranked sources of summary.json drawn with their ranks, the answer in the title."""

    def case(self, make=ranked_case):
        case = make()
        self.addCleanup(case.cleanup)
        return Path(case.name)

    def test_every_ranked_source_marked_with_its_rank(self):
        root = self.case()
        written = read_json(root / "output" / "summary.json")
        d = draw(Figure(), load_results(root))
        self.assertEqual([label.get_text() for label in d.labels], ["1", "2"])
        np.testing.assert_allclose(np.column_stack(d.answer._offsets3d), [[0, 0, 0]])
        np.testing.assert_allclose(np.column_stack(d.ranked._offsets3d), [[-10, 0, 0]])
        # Rank 1 the most prominent: its own colour, larger; the circuit's path round it.
        self.assertEqual(colours(d.answer), {to_rgba(ANSWER_COLOUR)})
        self.assertEqual(colours(d.ranked), {to_rgba(RANKED_COLOUR)})
        self.assertGreater(d.answer.get_sizes()[0], 2 * d.ranked.get_sizes()[0])
        path = np.array(written["sources"][0]["path"])
        np.testing.assert_allclose(np.column_stack(d.answer_path.get_data_3d()),
                                   np.vstack([path, path[:1]]))
        self.assertEqual(to_rgba(d.answer_path.get_color()), to_rgba(ANSWER_COLOUR))
        self.assertGreater(d.answer_path.get_zorder(),
                           max(line.get_zorder() for line in d.loops))
        legend = [t.get_text() for t in d.axes.get_legend().get_texts()]
        self.assertEqual(legend[:2], ["1: reentrant circuit, the answer (its path)",
                                      "2: the other ranked sources"])
        # The answer in words is the title, as the run wrote it; the view faces it.
        self.assertEqual(d.title, written["answer"])
        self.assertEqual(d.axes.figure._suptitle.get_text(), written["answer"])
        self.assertEqual(d.subtitle, "Single map; periodic times, cycle 200 ms; the searches "
                                     "found 2 loops and 2 focal points")

    def test_a_focal_answer_has_no_path(self):
        root = self.case()
        summary = root / "output" / "summary.json"
        data = read_json(summary)
        data["sources"] = data["sources"][1:]
        data["sources"][0]["rank"] = 1
        write_json(summary, data)
        d = draw(Figure(), load_results(root))
        self.assertIsNone(d.answer_path)
        self.assertIsNone(d.ranked)
        np.testing.assert_allclose(np.column_stack(d.answer._offsets3d), [[-10, 0, 0]])

    def test_title_is_the_answer_of_the_window(self):
        root = self.case(lambda: copy_case(SERIES))
        answers = {0: "Focal source at (0.0, 0.0, 0.0) mm, earliest 10 ms (1 of 1 ranked source)",
                   100: "Focal source at (10.0, 0.0, 0.0) mm, earliest 5 ms (1 of 1 ranked "
                        "source)",
                   200: "No focal source or reentrant circuit found"}
        write_json(root / "output" / "summary.json", series_summary(answers))
        # The summary ranks the fixture's windows anew: the record makes it the run's.
        write_record(root)
        for time, answer in answers.items():
            with self.subTest(time=time):
                d = draw(Figure(), load_results(root, time))
                self.assertEqual(d.title, answer)
                self.assertTrue(d.subtitle.startswith(f"Time series, window t = {time} ms; "
                                                      "plain times"), d.subtitle)

    def test_layers(self):
        results = load_results(self.case())
        cases = [
            # layers, focal points drawn, other loops drawn, ROC keys drawn
            (DEFAULT_LAYERS, 2, 1, False),
            ((), 0, 0, False),
            ({ROC_LAYER}, 0, 0, True),
            (set(LAYERS), 2, 1, True),
        ]
        for layers, focal, loops, roc in cases:
            with self.subTest(layers=sorted(layers)):
                d = draw(Figure(), results, layers=layers)
                self.assertEqual(len(d.focal.get_offsets()) if d.focal else 0, focal)
                self.assertEqual(len(d.loops), loops)
                self.assertEqual(d.roc is not None, roc)
                legend = [t.get_text() for t in d.axes.get_legend().get_texts()]
                self.assertEqual(ROC_MEANING in legend, roc)
                # The ranked sources are not a layer.
                self.assertEqual(len(d.labels), 2)
        # The one other loop is the triangle, not the hexagon ranked first.
        x, y, _ = draw(Figure(), results).loops[0].get_data_3d()
        np.testing.assert_allclose(x, [10, 5, -5, 10])

    def test_times_as_ranked_and_as_the_mapping_system_shows_them(self):
        fields = np.array([5, 35, 65, 95, 125, 155, np.nan, np.nan])
        display = np.array([0, 40, 80, 120, 160, 200])
        cases = [
            # name, summary changes, surface, values shown, colour bar label
            ("fields", {}, FIELDS, fields, "Activation time (ms)"),
            ("display mesh", {}, DISPLAY_MESH, display,
             "Activation time of the display mesh (ms)"),
            ("imported", {"lat_offset_ms": 59.9}, FIELDS, fields - 59.9,
             "Activation time on the mapping system (ms)\n(analysed time \u2212 59.9 ms)"),
            ("imported, display mesh", {"lat_offset_ms": 59.9}, DISPLAY_MESH, display - 59.9,
             "Activation time of the display mesh on the mapping system (ms)\n"
             "(analysed time \u2212 59.9 ms)"),
            # A window's fields count from its start: no offset applies.
            ("time series", {"lat_offset_ms": 59.9, "period": -1}, FIELDS, fields,
             "Activation time since the window start (ms)"),
        ]
        for name, changes, surface, values, label in cases:
            with self.subTest(name):
                root = self.case()
                summary = root / "output" / "summary.json"
                data = read_json(summary)
                data["input"]["lat_offset_ms"] = changes.get("lat_offset_ms")
                data["settings"]["period"] = changes.get("period", 200)
                write_json(summary, data)
                d = draw(Figure(), load_results(root, surface=surface))
                np.testing.assert_allclose(d.surface_values, values)
                self.assertEqual(d.colorbar.ax.get_ylabel(), label)
                self.assertEqual(d.colorbar.mappable.norm.vmin, np.nanmin(values))

    def test_what_the_surface_hides_is_left_out(self):
        # The ranked fixture closed by its triangles: a double pyramid over the ring. Seen from
        # +x, the focal source ranked 2 at (-10, 0, 0), the focal points at (-10, 0, 0) and
        # (-5, -8.7, 0) and the points of the ring at x = -5 lie behind it; seen from -x, in
        # front, and those at x = 5 and 10 behind.
        root = self.case()
        fans = [(6, k, (k + 1) % 6) for k in range(6)] + [(7, (k + 1) % 6, k) for k in range(6)]
        (root / "input" / "mesh_triangles.txt").write_text(
            "".join(f"{a} {b} {c}\n" for a, b, c in fans))
        results = load_results(root)
        # The other loop runs through (10, 0, 0), (5, 8.7, 0) and (-5, 8.7, 0) and back.
        cases = [("from +x", (0, 0), 0.35, [0, 0], [False, False, True, False]),
                 ("from -x", (0, 180), 1, [1, 1], [True, True, False, True])]
        for name, view, ranked_alpha, focal_alpha, loop_hidden in cases:
            with self.subTest(name):
                fig = Figure()
                d = draw(fig, results, view=view)
                FigureCanvasAgg(fig).draw()
                self.assertEqual(d.ranked.get_facecolor()[0][3], ranked_alpha)
                self.assertEqual(d.labels[1].get_alpha(), ranked_alpha)
                np.testing.assert_allclose(sorted(d.focal.get_facecolor()[:, 3]), focal_alpha)
                self.assertEqual(d.loops[0].hidden.tolist(), loop_hidden)
                # A circuit's centre, inside the chamber, stays in sight.
                self.assertEqual(d.answer.get_facecolor()[0][3], 1)


class HeadlessRender(unittest.TestCase):
    def render(self, *args, cwd=None):
        return subprocess.run([sys.executable, str(MAIN), "--render", *args], cwd=cwd,
                              capture_output=True, text=True, timeout=120)

    def test_png_of_the_requested_size(self):
        ranked = ranked_case()
        self.addCleanup(ranked.cleanup)
        cases = [
            ("single map, default size", SINGLE, [], (1200, 900)),
            ("single map, given size", SINGLE, ["--size", "640x480"], (640, 480)),
            ("series window", SERIES, ["--time", "200", "--size", "500x400"], (500, 400)),
            ("every layer, the display mesh", ranked.name,
             ["--layers", "focal,loops,roc", "--surface", "display"], (1200, 900)),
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
                ("unknown layer", [str(SINGLE), str(out), "--layers", "focal,scar"],
                 "'focal,scar' is not a list of layers of focal, loops, roc (or none)"),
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
             f"main.py: warning: {output} has no run record (output/run.json)"),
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
