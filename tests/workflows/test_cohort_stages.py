"""The cohort workflow's sheet, stages and tables (workflows/cohort/scripts/cohort.py), on small
sheets, stand-in programs and hand-written result folders. No Snakemake is needed."""

import csv
import json
import os
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPTS = Path(__file__).resolve().parents[2] / "workflows" / "cohort" / "scripts"
sys.path.insert(0, str(SCRIPTS))
import cohort  # noqa: E402

# A stand-in for kavro-engine: records its arguments and OMP_NUM_THREADS, then behaves as
# FAKE_ENGINE says: "complete" (a run record and a result), "error" (an [ERROR] line, status 2),
# "usage" (a parser message on standard error, status 1), "sleep", or "norecord" (status 0
# without a run record).
FAKE_ENGINE = textwrap.dedent("""\
    import json, os, sys, time
    argv = sys.argv[1:]
    root = argv[len(argv) - 1 - argv[::-1].index("--root") + 1]
    out = os.path.join(root, "output")
    with open(os.path.join(out, "call.json"), "w") as f:
        json.dump({"argv": argv, "threads": os.environ.get("OMP_NUM_THREADS")}, f)
    mode = os.environ.get("FAKE_ENGINE", "complete")
    print("[INFO] Running KAVRO", flush=True)
    if mode == "error":
        print("[PROCESS] Window 1 of 2[ERROR] Invalid number '1,5' in file map.txt, line 3")
        sys.exit(2)
    if mode == "usage":
        sys.stderr.write("Argument 'aop' received invalid value type 'x'\\n  usage ...\\n")
        sys.exit(1)
    if mode == "sleep":
        time.sleep(30)
    if mode != "norecord":
        open(os.path.join(out, "result_loops_t0.csv"), "w").close()
        with open(os.path.join(out, "run.json"), "w") as f:
            json.dump({"status": "complete", "settings": {"period": 250, "mode": 0},
                       "files": [{"name": "result_loops_t0.csv"}]}, f)
        print("Top source: focal at (1, 2, 3) mm, vertex 7, score 0.5")
    """)

# A stand-in for kavro-export that logs its calls; with FAKE_HTML=1 its help names --html.
FAKE_EXPORTER = textwrap.dedent("""\
    import os, sys
    if sys.argv[1:] == ["--help"]:
        print("  root  Case folder\\n  --time=[time]")
        if os.environ.get("FAKE_HTML") == "1":
            print("  --html  Also write the HTML report")
        sys.exit(0)
    with open(os.environ["FAKE_CALLS"], "a") as f:
        f.write(" ".join(sys.argv[1:]) + "\\n")
    """)


def write(path, text):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    return path


def program(folder, name, source):
    path = write(Path(folder) / name, f"#!{sys.executable}\n{source}")
    path.chmod(0o755)
    return str(path)


class Folder(unittest.TestCase):
    def setUp(self):
        self._temporary = tempfile.TemporaryDirectory()
        self.dir = Path(self._temporary.name)

    def tearDown(self):
        self._temporary.cleanup()

    def case_folder(self, name, command=("--aop", "5", "--latfile", "map.txt")):
        folder = self.dir / "data" / name
        write(folder / "input" / "map.txt", "0 : 1 2 3 4\n")
        if command is not None:
            write(folder / "command.txt", "\n".join(command) + "\n")
        return folder


class SheetTest(Folder):
    def read(self, text):
        sheet = write(self.dir / "sheets" / "cohort.csv", textwrap.dedent(text))
        return cohort.read_sheet(sheet)

    def test_rows_of_both_kinds_with_paths_from_the_sheet_folder(self):
        self.case_folder("a")
        write(self.dir / "data" / "x.mesh", "")
        write(self.dir / "data" / "x.csv", "")
        cases, refused, unknown = self.read("""\
            # a comment line
            case, folder, mesh, points, period, mode, options, lat_offset, patient
            a, ../data/a, , , 250, RHYTHMIA, "--minarrows 8 --coresep '12'", , p1

            b, , ../data/x.mesh, ../data/x.csv, , , , ,p2
            c, , ../data/x.mesh, ../data/x.csv, 300, 0, , -12.5, p3
            """)
        self.assertEqual(refused, [])
        self.assertEqual(unknown, ["patient"])
        self.assertEqual(list(cases), ["a", "b", "c"])
        a, b, c = cases.values()
        self.assertEqual(a.folder, str((self.dir / "data" / "a").resolve()))
        self.assertEqual((a.period, a.mode), (250, 2))
        self.assertEqual(a.options, ("--minarrows", "8", "--coresep", "12"))
        self.assertEqual(a.engine_options(),
                         ["--period", "250", "--mode", "2", "--minarrows", "8", "--coresep", "12"])
        self.assertEqual(b.mesh, str((self.dir / "data" / "x.mesh").resolve()))
        # An export is CARTO's, and its earliest LAT goes to 0 unless the sheet says otherwise.
        self.assertEqual((b.mode, b.lat_offset, b.period), (1, "auto", None))
        self.assertEqual((c.mode, c.lat_offset), (0, "-12.5"))

    def test_refused_rows_are_named_and_the_others_kept(self):
        self.case_folder("a")
        write(self.dir / "data" / "x.mesh", "")
        cases_and_reasons = [
            ("../escape,../data/a", "not a plain name"),
            ("a b,../data/a", "not a plain name"),
            ("..,../data/a", "not a plain name"),
            (".,../data/a", "not a plain name"),
            ("$(touch pwned),../data/a", "not a plain name"),
            ("a/b,../data/a", "not a plain name"),
            (",../data/a", "not a plain name"),
            ("caf\u00e9,../data/a", "not a plain name"),
            ("both,../data/a,../data/x.mesh,../data/x.mesh", "not both"),
            ("neither,,,,250", "give a case folder"),
            ("nofolder,../data/missing", "has no input/ folder"),
            ("nomesh,,../data/missing.mesh,../data/x.mesh", "mesh file"),
            ("period,../data/a,,,220ms", "not a whole number"),
            ("mode,../data/a,,,,ensite", "mapping system"),
            ("quote,../data/a,,,,,--minarrows '8", "cannot be split"),
            ("root1,../data/a,,,,,--root /tmp/elsewhere", "'--root' is not allowed"),
            ("root2,../data/a,,,,,--root=/tmp/elsewhere", "not allowed"),
            ("root3,../data/a,,,,,-r /tmp/elsewhere", "not allowed"),
            ("root4,../data/a,,,,,-r/tmp/elsewhere", "not allowed"),
            ("offset1,../data/a,,,,,,auto", "applies only to an export"),
            ("offset2,,../data/x.mesh,../data/x.mesh,,,,soon", "lat_offset 'soon'"),
            ("fields,../data/a,,,220,1,--quick 1,,extra", "9 fields for 8 columns"),
            ("good,../data/a", None),
            ("good,../data/a,,,300", "already used on line"),
        ]
        header = "case,folder,mesh,points,period,mode,options,lat_offset\n"
        cases, refused, _ = self.read(header + "".join(row + "\n" for row, _ in cases_and_reasons))
        self.assertEqual(list(cases), ["good"])
        self.assertEqual(cases["good"].period, None)
        expected = [(row.split(",")[0], reason) for row, reason in cases_and_reasons if reason]
        self.assertEqual(len(refused), len(expected))
        for refusal, (name, reason) in zip(refused, expected):
            with self.subTest(row=name):
                self.assertEqual(refusal.case, name)
                self.assertIn(reason, refusal.reason)
        self.assertEqual(refused[-1].line, len(cases_and_reasons) + 1)

    def test_a_sheet_that_cannot_be_read_stops_the_workflow(self):
        with self.assertRaisesRegex(cohort.SheetError, "no column 'case'"):
            self.read("name,folder\na,b\n")
        with self.assertRaisesRegex(cohort.SheetError, "no header row"):
            self.read("# nothing but a comment\n")
        with self.assertRaisesRegex(cohort.SheetError, "Cannot read"):
            cohort.read_sheet(self.dir / "missing.csv")


class StageTest(Folder):
    def setUp(self):
        super().setUp()
        self.results = self.dir / "results"
        self.engine = program(self.dir / "bin", "kavro-engine", FAKE_ENGINE)
        self.exporter = program(self.dir / "bin", "kavro-export", FAKE_EXPORTER)
        self.calls = self.dir / "calls.txt"
        os.environ["FAKE_CALLS"] = str(self.calls)

    def tearDown(self):
        for name in ("FAKE_ENGINE", "FAKE_HTML", "FAKE_CALLS"):
            os.environ.pop(name, None)
        super().tearDown()

    def record(self, name, stage):
        return cohort.read_record(cohort.status_path(self.results, name, stage))

    def stages(self, case, threads=1, timeout=0, max_memory=0, upto="export"):
        status = {s: cohort.status_path(self.results, case.name, s) for s in cohort.STAGES}
        logs = {s: cohort.log_path(self.results, case.name, s) for s in cohort.STAGES}
        cohort.prepare(case, self.results, status["prepare"], logs["prepare"], "kavro-import")
        if upto == "prepare":
            return
        cohort.run_engine(case, self.results, status["prepare"], status["engine"],
                          logs["engine"], self.engine, threads, timeout, max_memory)
        cohort.export(case, self.results, status["engine"], status["export"], logs["export"],
                      self.exporter)

    def case(self, name, **fields):
        return cohort.Case(name=name, line=2, folder=str(self.case_folder(name)), **fields)

    def engine_call(self, name):
        path = cohort.case_root(self.results, name) / "output" / "call.json"
        return json.loads(path.read_text())

    def test_engine_runs_with_the_cases_options_then_the_sheets_and_its_threads(self):
        case = self.case("a", period=250, mode=2, options=("--minarrows", "8", "--period", "300"))
        self.stages(case, threads=3, max_memory=2000)
        root = str(cohort.case_root(self.results, "a").resolve())
        call = self.engine_call("a")
        self.assertEqual(call["threads"], "3")
        self.assertEqual(call["argv"], ["--aop", "5", "--latfile", "map.txt",
                                        "--max-memory", "2000", "--period", "250", "--mode", "2",
                                        "--minarrows", "8", "--period", "300", "--root", root])
        engine = self.record("a", "engine")
        self.assertEqual((engine["status"], engine["threads"]), ("complete", 3))
        self.assertEqual(engine["top_source"], "focal at (1, 2, 3) mm, vertex 7, score 0.5")
        # The case folder's input/ was copied, and nothing was written into the case folder.
        self.assertTrue((Path(root) / "input" / "map.txt").is_file())
        self.assertEqual(sorted(p.name for p in (self.dir / "data" / "a").iterdir()),
                         ["command.txt", "input"])

    def test_a_failed_engine_run_is_recorded_and_the_export_skipped(self):
        runs = [("error", 0, 2, "[ERROR] Invalid number '1,5' in file map.txt, line 3"),
                ("usage", 0, 1, "Argument 'aop' received invalid value type 'x'"),
                ("norecord", 0, "incomplete", "without a complete run record"),
                ("sleep", 1, "timeout", "stopped after 1 s")]
        for mode, timeout, status, error in runs:
            with self.subTest(mode=mode):
                os.environ["FAKE_ENGINE"] = mode
                self.stages(self.case(mode), timeout=timeout)
                engine = self.record(mode, "engine")
                self.assertEqual((engine["status"], engine["exit_status"]), ("failed", status))
                self.assertIn(error, engine["error"])
                self.assertTrue(Path(engine["log"]).is_file())
                self.assertEqual(self.record(mode, "export"),
                                 {"stage": "export", "status": "skipped"})
        self.assertFalse(self.calls.exists())

    def test_html_report_only_where_the_exporter_offers_it(self):
        for html, formats in (("0", ["vtk"]), ("1", ["vtk", "html"])):
            with self.subTest(html=html):
                os.environ["FAKE_HTML"] = html
                name = f"html{html}"
                self.stages(self.case(name))
                root = str(cohort.case_root(self.results, name).resolve())
                self.assertEqual(self.record(name, "export")["formats"], formats)
                calls = self.calls.read_text().splitlines()[-len(formats):]
                self.assertEqual(calls, [root, root + " --html"][:len(formats)])

    def test_a_case_folder_that_leads_outside_the_results_is_refused(self):
        outside = self.dir / "elsewhere"
        write(outside / "input" / "keep.txt", "keep\n")
        (self.results / "cases").mkdir(parents=True)
        (self.results / "cases" / "a").symlink_to(outside)
        self.stages(self.case("a"), upto="prepare")
        record = self.record("a", "prepare")
        self.assertEqual(record["status"], "failed")
        self.assertIn("outside the results folder", record["error"])
        self.assertEqual(sorted(p.name for p in outside.rglob("*")), ["input", "keep.txt"])

    def test_a_folder_without_command_txt_names_its_map_and_point_count(self):
        folder = self.case_folder("m", command=None)
        write(folder / "input" / "LAT_mesh_p7.txt", "0 : 1 2 3\n")
        write(folder / "input" / "mesh_triangles.txt", "0 1 2\n")
        case = cohort.Case(name="m", line=2, folder=str(folder))
        self.stages(case, upto="prepare")
        self.assertEqual(self.record("m", "prepare")["options"],
                         ["--aop", "7", "--latfile", "map.txt"])
        write(folder / "input" / "other.txt", "0 : 1 2 3 4\n")
        self.stages(case, upto="prepare")
        record = self.record("m", "prepare")
        self.assertEqual(record["status"], "failed")
        self.assertIn("2 map files (map.txt, other.txt)", record["error"])


def loop_line(centre, amount, nodes_phases):
    values = [*centre, amount, 0.01, 0.02, 50] + [v for pair in nodes_phases for v in pair]
    return ",".join(str(v) for v in values)


def focal_line(point, index, partner):
    return ",".join(str(v) for v in (*point, 1, 0, 0, 0, index, 0, partner, 0))


class FindingsTest(Folder):
    """Rows of hand-written result folders, read by the tables stage."""

    def setUp(self):
        super().setUp()
        self.results = self.dir / "results"

    def finished_case(self, name, period, files, summary=None):
        """A case whose three stages completed, with `files` (name: text) in output/."""
        output = cohort.case_root(self.results, name) / "output"
        for file_name, text in files.items():
            write(output / file_name, text)
        listed = sorted(files)
        if summary is not None:
            write(output / "summary.json", json.dumps(summary))
            listed.append("summary.json")
        write(output / "run.json", json.dumps({
            "status": "complete", "settings": {"period": period, "mode": 0},
            "files": [{"name": n} for n in listed]}))
        for stage in cohort.STAGES:
            cohort.write_json(cohort.status_path(self.results, name, stage),
                              {"stage": stage, "status": "complete", "seconds": 1.5,
                               "threads": 2, "top_source": ""})
        (self.dir / "input").mkdir(exist_ok=True)
        return cohort.Case(name=name, line=2, folder=str(self.dir))

    def rows(self, case):
        rows, failure = cohort.case_rows(case, self.results)
        self.assertIsNone(failure)
        return rows

    def test_single_map_top_loop_is_the_best_supported_and_cycles_are_the_last_phase(self):
        loops = "\n".join([loop_line((1, 2, 3), 2, [(4, 0), (5, 90), (6, 220)]),
                           loop_line((7, 8, 9), 5, [(1, 0), (2, 100), (3, 150), (4, 220)]),
                           loop_line((9, 9, 9), 5, [(1, 0), (2, 220)])]) + "\n"
        case = self.finished_case("a", 220, {"result_loops_t0.csv": loops,
                                             "result_focal_t0.csv": "",
                                             "LAT_p4.txt": "0 : 0 0 0 1\n"})
        # A stale result of an earlier run that the record does not list is not read.
        write(cohort.case_root(self.results, "a") / "output" / "result_loops_t55.csv", loops)
        [row] = self.rows(case)
        self.assertEqual((row["time"], row["loops"], row["focal_points"]), (0, 3, 0))
        self.assertEqual((row["top_kind"], row["top_x"], row["top_y"], row["top_z"]),
                         ("circuit", "7", "8", "9"))
        self.assertEqual(row["loop_cycle_ms"], "220.0;220.0;220.0")
        self.assertEqual((row["engine_seconds"], row["threads"], row["period"]), (1.5, 2, 220))

    def test_time_series_windows_and_the_first_focal_point_to_activate(self):
        series = "".join(f"{k} : {k} 0 0 {t}\n"
                         for k, t in enumerate(["10 230", "5 225", "100 320", "40 260"]))
        focal = "\n".join([focal_line((0, 0, 0), 0, 1), focal_line((0, 0, 0), 0, 2),
                           focal_line((2, 0, 0), 2, 3), focal_line((3, 0, 0), 3, 1)]) + "\n"
        files = {"LAT_p4.txt": series,
                 "result_loops_t0.csv": loop_line((5, 5, 5), 1, [(0, 0), (1, 60), (2, 120),
                                                                 (3, 180)]) + "\n",
                 "result_focal_t0.csv": "", "result_loops_t50.csv": "",
                 "result_focal_t50.csv": focal, "result_loops_t-20.csv": "",
                 "result_focal_t-20.csv": ""}
        case = self.finished_case("s", -1, files)
        rows = self.rows(case)
        self.assertEqual([row["time"] for row in rows], [-20, 0, 50])
        self.assertEqual(rows[0]["top_kind"], "none")
        # The closing step of a four-node loop is taken as the mean step: 180 * 4 / 3.
        self.assertEqual((rows[1]["top_kind"], rows[1]["loop_cycle_ms"]), ("circuit", "240.0"))
        # From t = 50 on, point 2 activates first (at 100), before point 0 with more arrows
        # (at 230) and point 3 (at 260).
        self.assertEqual((rows[2]["top_kind"], rows[2]["focal_points"]), ("focal", 3))
        self.assertEqual((rows[2]["top_x"], rows[2]["top_y"], rows[2]["top_z"]),
                         ("2", "0", "0"))

    def test_the_engines_summary_names_the_top_source_when_there_is_one(self):
        files = {"result_loops_t0.csv": loop_line((1, 2, 3), 2, [(4, 0), (5, 220)]) + "\n",
                 "result_focal_t0.csv": "", "LAT_p2.txt": "0 : 0 0 0 1\n"}
        summary = {"schema": 1, "fields": {"time": 0},
                   "top_source": {"rank": 1, "kind": "focal", "x": 31.5, "y": -2, "z": 95.25}}
        [row] = self.rows(self.finished_case("a", 220, files, summary))
        self.assertEqual((row["top_kind"], row["top_x"], row["top_y"], row["top_z"],
                          row["top_from"]), ("focal", "31.5", "-2", "95.25", "summary.json"))
        [row] = self.rows(self.finished_case("b", 220, files, summary | {"top_source": None}))
        self.assertEqual((row["top_kind"], row["top_x"], row["top_from"]),
                         ("none", "", "summary.json"))

    def test_tables_list_failures_and_set_failed_records_aside(self):
        good = self.finished_case("good", 220, {"result_loops_t0.csv": "",
                                                "result_focal_t0.csv": ""})
        cohort.write_json(cohort.status_path(self.results, "bad", "prepare"),
                          {"stage": "prepare", "status": "complete", "options": []})
        cohort.write_json(cohort.status_path(self.results, "bad", "engine"),
                          cohort.failed("engine", 2, "[ERROR] Invalid number", "bad.log"))
        cohort.write_json(cohort.status_path(self.results, "bad", "export"),
                          {"stage": "export", "status": "skipped"})
        sheet = write(self.dir / "cohort.csv", textwrap.dedent(f"""\
            case,folder,period
            good,{good.folder}
            bad,{good.folder},250
            ../up,{good.folder}
            """))
        findings, failures = self.results / "findings.csv", self.results / "failures.csv"
        cohort.tables(sheet, self.results, findings, failures)
        with open(findings, newline="") as stream:
            found = [(r["case"], r["time"], r["status"], r["failed_stage"], r["period"])
                     for r in csv.DictReader(stream)]
        self.assertEqual(found, [("good", "0", "complete", "", "220"),
                                 ("bad", "", "failed", "engine", "250")])
        with open(failures, newline="") as stream:
            failed = [(r["case"], r["stage"], r["status"], r["error"][:30])
                      for r in csv.DictReader(stream)]
        self.assertEqual(failed, [("bad", "engine", "2", "[ERROR] Invalid number"),
                                  ("../up", "sheet", "refused", "line 4: the case name '../up' ")])
        # The failed record is set aside, so that the next run redoes the stage; the tables
        # job takes the set-aside record as input.
        status = self.results / "status" / "bad"
        self.assertFalse((status / "engine.json").exists())
        [aside] = cohort.set_aside(self.results, ["good", "bad"])
        self.assertRegex(Path(aside).name, r"^engine\.failed-[0-9a-f]{32}\.json$")


if __name__ == "__main__":
    unittest.main()
