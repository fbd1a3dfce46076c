import hashlib
import math
import unittest
from pathlib import Path

import numpy as np

from support import (SERIES, SINGLE, STARTED, copy_case, ranked_case, read_json, write_json,
                     write_record)
from kavro_frontend import case_files
from kavro_frontend.results import (DISPLAY_MESH, FIELDS, ResultError, file_name,
                                    first_activation_after, load_results, name_numbers)


def found_focal(results):
    return [(p.point, p.arrows) for p in results.findings.focal_points]


def no_record(output):
    """The warning about a folder without a run record."""
    return (f"{output} has no run record (output/run.json): every result file in it is taken as "
            "one run, and files that disagree with each other are refused")


def write_hashed_record(root, **fields):
    """The run record as this version of the engine writes it: write_record's, with the SHA-256
    of every file it lists."""
    write_record(root, **fields)
    output = Path(root) / "output"
    record = read_json(output / "run.json")
    for listed in record["files"]:
        listed["sha256"] = hashlib.sha256((output / listed["name"]).read_bytes()).hexdigest()
    write_json(output / "run.json", record)


class SingleMap(unittest.TestCase):
    def test_reads_every_layer(self):
        r = load_results(SINGLE)
        self.assertFalse(r.series)
        self.assertEqual((r.time, r.times, r.point_count), (0, [0], 6))
        self.assertEqual(r.points.shape, (6, 3))
        # The mesh carries the activation times; its two scar points have none.
        self.assertEqual(r.surface.shape, (8, 3))
        np.testing.assert_array_equal(r.surface_lat[:6], [0, 40, 80, 120, 160, 200])
        self.assertTrue(np.isnan(r.surface_lat[6:]).all())
        np.testing.assert_array_equal(r.scar, [[0, 0, 5], [0, 0, -5]])
        # Without summary.json the findings are the result files', the loops' places those of
        # the points they index; without a run record the cycle length is not known.
        loops = r.findings.loops
        self.assertEqual([loop.nodes for loop in loops], [[0, 1, 2, 3, 4, 5], [0, 1, 2]])
        np.testing.assert_allclose(loops[1].centre, [1.66667, 2.88675, 0])
        np.testing.assert_allclose(loops[1].node_positions, r.points[[0, 1, 2]])
        self.assertEqual(loops[1].phases, [0, 0.333333, 0.666667])
        self.assertEqual([(loop.cycle_ms, loop.rank) for loop in loops], [(None, None)] * 2)
        self.assertEqual((found_focal(r), r.findings.sources, r.findings.answer),
                         ([(0, 1)], [], None))
        np.testing.assert_allclose(r.front_xyz[2], [-10, 0, 0])
        np.testing.assert_allclose(r.front_dir[0], [-0.866025, 0.5, 0])
        self.assertEqual(r.front_xyz.shape, (3, 3))
        np.testing.assert_array_equal(r.roc, [[-10, 0, 0]])


class TimeSeries(unittest.TestCase):
    def test_windows_and_their_activation_times(self):
        cases = [
            # time, loops, focal points (point, arrows), activation time of each point then
            (None, 1, [], [10, 60, 110, 160]),
            (100, 0, [(0, 1)], [310, 360, 110, 160]),
            (200, 1, [], [310, 360, 410, 460]),
        ]
        for time, loops, focal, lat in cases:
            with self.subTest(time=time):
                r = load_results(SERIES, time)
                self.assertTrue(r.series)
                self.assertEqual(r.times, [0, 100, 200])
                self.assertEqual(r.time, 0 if time is None else time)
                self.assertEqual(len(r.findings.loops), loops)
                self.assertEqual(found_focal(r), focal)
                np.testing.assert_array_equal(r.surface_lat, lat)
                self.assertEqual(len(r.scar), 0)

    def test_first_activation_after(self):
        cases = [
            ([10, 20, 30, -1, 99], 15, 20),
            ([10, 20, 30, -1, 99], 20, 30),
            ([10, 20, 30, -1, 99], 25, 30),
            ([10, 20, 30, -1, 99], 30, 10),  # nothing later: the first one again
            ([-1, 5], 0, math.nan),
            ([], 0, math.nan),
        ]
        for series, time, expected in cases:
            with self.subTest(series=series, time=time):
                found = first_activation_after(series, time)
                if math.isnan(expected):
                    self.assertTrue(math.isnan(found))
                else:
                    self.assertEqual(found, expected)

    def test_mesh_file_of_one_window_falls_back_to_the_points_series(self):
        case = copy_case(SERIES)
        self.addCleanup(case.cleanup)
        mesh = Path(case.name) / "output" / "LAT_mesh_p4.txt"
        mesh.write_text("".join(f"{i} : 0 0 {i} 999 -1000.0 1\n" for i in range(9)))
        r = load_results(case.name, 200)
        self.assertEqual(r.surface.shape, (4, 3))
        np.testing.assert_array_equal(r.surface_lat, [310, 360, 410, 460])


class Findings(unittest.TestCase):
    """The findings come from summary.json alone when the run wrote one (the ranked fixture's
    differ from its result files'); older folders open with a warning."""

    def case(self, make=ranked_case):
        case = make()
        self.addCleanup(case.cleanup)
        return Path(case.name)

    def test_taken_from_the_summary_not_the_result_files(self):
        root = self.case()
        written = read_json(root / "output" / "summary.json")
        r = load_results(root)
        found = r.findings
        self.assertEqual(found_focal(r), [(3, 4), (4, 2)])  # the focal file has point 0 only
        self.assertEqual([(loop.cycle_ms, loop.rank) for loop in found.loops],
                         [(200, 1), (200, None)])
        self.assertEqual([(s.rank, s.kind) for s in found.sources], [(1, "circuit"), (2, "focal")])
        self.assertEqual(found.answer, written["answer"])
        self.assertEqual((found.times, found.cycle_length_ms), ("periodic", 200))
        self.assertIs(r.summary.at(0), found)
        self.assertEqual(r.warnings, [no_record(root / "output")])

    def test_single_map_or_series_as_the_summary_says(self):
        cases = [
            # The scar file that only a single map writes does not decide.
            ("single map without its scar file", 200, True, False),
            ("time series beside a scar file", -1, False, True),
        ]
        for name, period, remove_scar, series in cases:
            with self.subTest(name):
                root = self.case()
                summary = root / "output" / "summary.json"
                data = read_json(summary)
                data["settings"]["period"] = period
                write_json(summary, data)
                if remove_scar:
                    (root / "output" / "scar_p6.csv").unlink()
                self.assertEqual(load_results(root).series, series)

    def test_older_folders_open_with_a_warning(self):
        def without_summary():
            root = self.case(lambda: copy_case(SINGLE))
            write_record(root, settings={"period": 220})
            return root

        def schema_1():
            root = self.case()
            summary = root / "output" / "summary.json"
            data = read_json(summary)
            data["schema"] = 1
            del data["answer"]
            write_json(summary, data)
            return root

        cases = [
            # what, warning, loops' cycles, focal points, ranked sources
            (without_summary, "holds no summary.json of the run, as from an earlier version of "
             "KAVRO: the findings are those of the result files", [220, 220], [(0, 1)], 0),
            (schema_1, "summary.json is of schema 1, written by an older version",
             [200, 200], [(3, 4), (4, 2)], 2),
        ]
        for make, warning, cycles, focal, sources in cases:
            with self.subTest(make.__name__):
                r = load_results(make())
                self.assertIn(warning, " ".join(r.warnings))
                self.assertEqual([loop.cycle_ms for loop in r.findings.loops], cycles)
                self.assertEqual(found_focal(r), focal)
                self.assertEqual(len(r.findings.sources), sources)
                self.assertIsNone(r.findings.answer)

    def test_summary_of_an_earlier_run_is_left_out(self):
        root = self.case()
        write_record(root, leave_out=("summary.json",))
        r = load_results(root)
        self.assertIsNone(r.summary)
        self.assertIn("left out (summary.json)", " ".join(r.warnings))
        self.assertEqual(found_focal(r), [(0, 1)])

    def test_summary_that_is_not_one_is_refused(self):
        root = self.case()
        write_json(root / "output" / "summary.json", {"schema": 7, "times": []})
        with self.assertRaisesRegex(ResultError, "summary.json is not a summary of schema 1"):
            load_results(root)


class Surface(unittest.TestCase):
    """The surface shows the fields the sources were ranked on; the display mesh on request."""

    def case(self, make=ranked_case):
        case = make()
        self.addCleanup(case.cleanup)
        return Path(case.name)

    def test_fields_by_default_the_display_mesh_on_request(self):
        fields = [5, 35, 65, 95, 125, 155, math.nan, math.nan]
        cases = [
            ("fields", ranked_case, FIELDS, FIELDS, True, fields),
            ("display mesh asked for", ranked_case, DISPLAY_MESH, DISPLAY_MESH, True,
             [0, 40, 80, 120, 160, 200, math.nan, math.nan]),
            ("no fields written", lambda: copy_case(SINGLE), FIELDS, DISPLAY_MESH, False,
             [0, 40, 80, 120, 160, 200, math.nan, math.nan]),
        ]
        for name, make, asked, shown, has_fields, lat in cases:
            with self.subTest(name):
                r = load_results(self.case(make), surface=asked)
                self.assertEqual((r.surface_times, r.has_fields), (shown, has_fields))
                np.testing.assert_array_equal(r.surface_lat, lat)
                self.assertEqual(r.surface.shape, (8, 3))

    def test_triangles_of_the_input_mesh_lie_on_the_fields_vertices(self):
        fans = [(6, k, (k + 1) % 6) for k in range(6)] + [(7, (k + 1) % 6, k) for k in range(6)]
        cases = [("the input mesh's", fans, np.array(fans), ""),
                 ("another mesh's", fans + [(0, 1, 8)], None,
                  "a vertex id beyond the 8 mesh vertices: the triangles are not used")]
        for name, triangles, expected, warning in cases:
            with self.subTest(name):
                root = self.case()
                (root / "input" / "mesh_triangles.txt").write_text(
                    "".join(f"{a} {b} {c}\n" for a, b, c in triangles))
                r = load_results(root)
                np.testing.assert_array_equal(r.triangles, expected)
                self.assertIn(warning, " ".join(r.warnings))

    def test_fields_out_of_the_mesh_order_are_refused(self):
        root = self.case()
        path = root / "output" / "fields_t0.csv"
        lines = path.read_text().splitlines(keepends=True)
        lines[2], lines[3] = lines[3], lines[2]
        path.write_text("".join(lines))
        with self.assertRaisesRegex(ResultError, r"fields_t0.csv line 3: vertex 2 where 1 is "
                                                 r"expected \(one row per vertex"):
            load_results(root)


class Problems(unittest.TestCase):
    def broken(self, name, content):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        (Path(case.name) / "output" / name).write_text(content)
        return case.name

    def test_messages_say_what_and_where(self):
        cases = [
            ("loop point outside the points",
             lambda: self.broken("result_loops_t0.csv", "0,0,0,1,0,0,9,0,0,6,0.5\n"),
             None, "LAT_p6.txt: its line 1 indexes point 6, which is not among the 6 points"),
            ("phase missing", lambda: self.broken("result_loops_t0.csv", "0,0,0,1,0,0,9,0\n"),
             None, "line 1: a point index without its phase"),
            ("bad number", lambda: self.broken("scar_p6.csv", "0,0,5,black\n0,x,5,black\n"),
             None, "scar_p6.csv line 2: 'x' is not a number"),
            ("short focal line", lambda: self.broken("result_focal_t0.csv", "1,2,3\n"),
             None, "result_focal_t0.csv line 1: 3 fields, at least 11 expected"),
            ("point line without label",
             lambda: self.broken("LAT_p6.txt", "0 : 1 2 3 4\n1 2 3 4\n"),
             None, "LAT_p6.txt line 2: no ' : ' after the point label"),
            ("unknown time", lambda: str(SERIES), 50,
             "no results for time 50 in " + str(SERIES / "output") + "; times found: 0, 100, 200"),
            ("no output folder", lambda: str(SINGLE / "output"), None, "no output folder: "),
        ]
        for name, root, time, message in cases:
            with self.subTest(name):
                with self.assertRaises(ResultError) as raised:
                    load_results(root(), time)
                self.assertIn(message, str(raised.exception))

    def test_output_without_results(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        (Path(case.name) / "output" / "result_loops_t0.csv").unlink()
        with self.assertRaisesRegex(ResultError, r"no results in .*no result_loops_t"):
            load_results(case.name)


class RunRecord(unittest.TestCase):
    def case(self, source=SINGLE):
        case = copy_case(source)
        self.addCleanup(case.cleanup)
        return Path(case.name)

    def test_the_recorded_run_only(self):
        # A narrower run after a wider one: the window 200 is the wider run's.
        root = self.case(SERIES)
        output = root / "output"
        write_record(root, leave_out=("result_loops_t200.csv", "result_focal_t200.csv"))
        r = load_results(root)
        self.assertEqual(r.times, [0, 100])
        no_summary = (f"Warning: {output} holds no summary.json of the run, as from an earlier "
                      "version of KAVRO: the findings are those of the result files, without "
                      "ranked sources or an answer")
        self.assertEqual(r.notes(), [
            f"Results of the run of {STARTED} (complete)",
            f"Warning: 2 result files in {output} are not of the run of {STARTED} and left out "
            "(result_focal_t200.csv, result_loops_t200.csv)", no_summary])
        with self.assertRaisesRegex(ResultError, "no results for time 200 .* times found: 0, 100"):
            load_results(root, 200)
        self.assertTrue((output / "result_loops_t200.csv").is_file())

        # A folder of an earlier version: every window, with a warning.
        (output / "run.json").unlink()
        r = load_results(root)
        self.assertEqual(r.times, [0, 100, 200])
        self.assertEqual(r.notes(), [f"Warning: {no_record(output)}", no_summary])

    def test_refuses_records_of_runs_that_did_not_complete(self):
        said = 'run.json has the status "{}": the run of ' + STARTED
        cases = [
            ("running", {}, said.format("running") + " is still going on, or it was stopped "
             "before it ended; wait for it to end or run the engine again"),
            ("failed", {"exit_status": 2, "error": "No point could be read"},
             said.format("failed") + " failed with exit status 2 (No point could be read), so "
             "its results are incomplete; run the engine again"),
        ]
        for status, fields, message in cases:
            with self.subTest(status):
                root = self.case()
                write_record(root, status, **fields)
                with self.assertRaises(ResultError) as raised:
                    load_results(root)
                self.assertEqual(str(raised.exception),
                                 f"the run record {root / 'output'}/{message}")

    def test_broken_record(self):
        root = self.case()
        (root / "output" / "run.json").write_text('{"schema": 1, "status": ')
        with self.assertRaisesRegex(ResultError, r"the run record .*run.json cannot be read: it "
                                                 r"is not JSON"):
            load_results(root)
        write_hashed_record(root)
        record = read_json(root / "output" / "run.json")
        record["files"][0]["sha256"] = record["files"][0]["sha256"].upper()
        write_json(root / "output" / "run.json", record)
        with self.assertRaisesRegex(ResultError, r"run.json cannot be read: the SHA-256 it gives "
                                                 r"LAT_mesh_p6.txt is not 64 lower-case "
                                                 r"hexadecimal digits"):
            load_results(root)
        # Settings that are no object, as the exporter refuses them.
        write_record(root, settings=None)
        with self.assertRaisesRegex(ResultError, r"run.json cannot be read: its settings are not "
                                                 r"an object"):
            load_results(root)

    def test_an_edit_that_keeps_size_and_lines_is_refused_by_its_sha256(self):
        edits = [
            # file, text and what it becomes
            ("loop centre 1.66667 mm moved to 9.66667 mm", "result_loops_t0.csv", "1.66667,",
             "9.66667,"),
            ("a focal point moved", "result_focal_t0.csv", "10,0,0,", "90,0,0,"),
            ("a label of the point file changed", "LAT_p6.txt", "0 : ", "1 : "),
        ]
        for name, file, before, after in edits:
            for hashed in (True, False):
                with self.subTest(name, hashed=hashed):
                    root = self.case()
                    output = root / "output"
                    (write_hashed_record if hashed else write_record)(root)
                    path = output / file
                    text = path.read_text()
                    self.assertIn(before, text)
                    path.write_text(text.replace(before, after, 1))
                    if not hashed:
                        # A record of an earlier version: size and lines only.
                        self.assertEqual(load_results(root).run_line,
                                         f"Results of the run of {STARTED} (complete)")
                        continue
                    with self.assertRaises(ResultError) as raised:
                        load_results(root)
                    self.assertEqual(str(raised.exception),
                                     f"{path} was changed after the run: its SHA-256 differs "
                                     f"from the run record {output / 'run.json'}")

    def test_files_that_differ_from_the_record(self):
        record = " the run record {}/run.json "
        cases = [
            ("mesh cut short", "LAT_mesh_p6.txt", "0 : 0 0 0 0 -1000.0 1\n",
             "has 22 bytes and 1 line where" + record + "gives 236 bytes and 8 lines: it was "
             "changed after the run"),
            ("focal file missing", "result_focal_t0.csv", None,
             "is missing:" + record + "lists it with 23 bytes and 1 line"),
        ]
        for name, file, text, message in cases:
            with self.subTest(name):
                root = self.case()
                output = root / "output"
                write_record(root)
                if text is None:
                    (output / file).unlink()
                else:
                    (output / file).write_text(text)
                with self.assertRaises(ResultError) as raised:
                    load_results(root)
                self.assertEqual(str(raised.exception),
                                 f"{output / file} " + message.format(output))


class WithoutARecord(unittest.TestCase):
    """Without a run record the result files are read as one run only when they agree with each
    other; files of different runs are refused, naming two that disagree."""

    def test_files_that_disagree_are_refused(self):
        def rewrite(name, text):
            return lambda output: (output / name).write_text(text)

        def summary_counting(count):
            def change(output):
                data = read_json(output / "summary.json")
                data["times"][0]["loop_count"] = count
                write_json(output / "summary.json", data)
            return change

        def copy(name, to):
            return lambda output: (output / to).write_text((output / name).read_text())

        cases = [
            # what, fixture, change, the files that disagree and how (None: they agree)
            ("one run", copy_case, lambda output: None, None),
            ("one run with its summary", ranked_case, lambda output: None, None),
            ("a display file of another point count", copy_case,
             rewrite("front_t0_p7.csv", ""),
             ("front_t0_p7.csv", "LAT_mesh_p6.txt", "their point counts are 7 and 6")),
            ("a loop through a point the point file does not have", copy_case,
             rewrite("result_loops_t0.csv", "0,0,0,1,0,0,9,0,0,1,0.5\n0,0,0,1,0,0,9,0,0,8,0.5\n"),
             ("result_loops_t0.csv", "LAT_p6.txt",
              "its line 2 indexes point 8, which is not among the 6 points")),
            ("a focal arrow to a point the point file does not have", copy_case,
             rewrite("result_focal_t0.csv", "10,0,0,1,0,0,0,0,0,6,0\n"),
             ("result_focal_t0.csv", "LAT_p6.txt",
              "its line 1 indexes point 6, which is not among the 6 points")),
            ("a summary that counts other loops", ranked_case, summary_counting(3),
             ("summary.json", "result_loops_t0.csv",
              "it holds 3 loops at time 0, and the loop file 2")),
            ("a loop file of a time the summary does not hold", ranked_case,
             copy("result_loops_t0.csv", "result_loops_t100.csv"),
             ("result_loops_t100.csv", "summary.json", "the summary holds no time 100")),
        ]
        for name, fixture, change, disagreement in cases:
            with self.subTest(name):
                case = fixture(SINGLE) if fixture is copy_case else fixture()
                self.addCleanup(case.cleanup)
                output = Path(case.name) / "output"
                change(output)
                if disagreement is None:
                    self.assertEqual(load_results(case.name).warnings[0], no_record(output))
                    continue
                with self.assertRaises(ResultError) as raised:
                    load_results(case.name)
                file, other, how = disagreement
                self.assertEqual(str(raised.exception),
                                 f"{output / file} disagrees with {output / other}: {how}. They "
                                 "are of different runs, and without the run record "
                                 "(output/run.json) the files of the last one cannot be told "
                                 "apart: copy run.json with them, or empty the output folder "
                                 "and run the engine again")


class CaseFileNames(unittest.TestCase):
    def test_numbers_only_in_names_the_engine_writes(self):
        cases = [
            ("loops", "result_loops_t0.csv", {"t": 0}),
            ("loops", "result_loops_t-55.csv", {"t": -55}),
            ("front", "front_t100_p4.csv", {"t": 100, "n": 4}),
            ("reduced map", "LAT_p2147483647.txt", {"n": 2**31 - 1}),
            ("VTK collection", "results.pvd", {}),
            ("reduced map", "LAT_mesh_p4.txt", None),
            ("ROC keys", "roc_t0_p4.csv", None),
            ("reduced map", "LAT_p-4.txt", None),  # a count has no sign
            ("loops", "result_loops_t.csv", None),
            ("loops", "result_loops_t007.csv", None),
            ("loops", "result_loops_t-0.csv", None),
            ("loops", "result_loops_t+5.csv", None),
            ("loops", "result_loops_t2147483648.csv", None),
            ("loops", "result_loops_t\u0665.csv", None),  # a digit, but not an ASCII one
            ("loops", "result_loops_t5.csv~", None),
            ("loops", "old_result_loops_t5.csv", None),
        ]
        for kind, name, numbers in cases:
            with self.subTest(name):
                self.assertEqual(name_numbers(kind, name), numbers)

    def test_every_kind_reads_back_the_numbers_it_was_written_with(self):
        for kind, _, pattern in case_files.PATTERNS:
            for time, count in ((0, 0), (-55, 1), (660, 3303)):
                name = file_name(kind, time, count)
                with self.subTest(name):
                    expected = {"t": time} if "<t>" in pattern else {}
                    if "<n>" in pattern:
                        expected["n"] = count
                    self.assertEqual(name_numbers(kind, name), expected)

    def test_times_and_point_count_ignore_other_names(self):
        case = copy_case(SINGLE)
        self.addCleanup(case.cleanup)
        output = Path(case.name) / "output"
        loops = (output / "result_loops_t0.csv").read_text()
        (output / "result_loops_t-50.csv").write_text(loops)  # a window that starts before 0
        for name in ("result_loops_t007.csv", "result_loops_t-0.csv", "result_loops_t9.csv.bak"):
            (output / name).write_text(loops)
        for name in ("front_t0_p9.txt", "front_t0_p09.csv", "roc_t0_p7.csv"):
            (output / name).write_text("")
        r = load_results(case.name, 0)
        self.assertEqual((r.times, r.point_count), ([-50, 0], 6))
        self.assertEqual(r.points.shape, (6, 3))


if __name__ == "__main__":
    unittest.main()
