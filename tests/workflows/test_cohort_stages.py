"""The cohort workflow's sheet, stages and tables (workflows/cohort/scripts/cohort.py), on small
sheets, stand-in programs and result folders that hold the engine's summaries
(tests/data/summary). No Snakemake is needed."""

import contextlib
import csv
import hashlib
import io
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
from pathlib import Path

import summary_rows

SOURCE = Path(__file__).resolve().parents[2]
SCRIPTS = SOURCE / "workflows" / "cohort" / "scripts"
FRONTEND = SOURCE / "frontend"
SUMMARIES = SOURCE / "tests" / "data" / "summary"
sys.path.insert(0, str(SCRIPTS))
import check_answers  # noqa: E402
import cohort  # noqa: E402

# A stand-in for kavro-engine: records its arguments, then behaves as
# FAKE_ENGINE says: "complete" (a run record and a result), "error" (an [ERROR] line, status 2),
# "usage" (a parser message on standard error, status 1), "sleep" (a warning on standard error,
# then 30 s), or "norecord" (status 0 without a run record).
FAKE_ENGINE = textwrap.dedent("""\
    import json, os, sys, time
    argv = sys.argv[1:]
    root = argv[len(argv) - 1 - argv[::-1].index("--root") + 1]
    out = os.path.join(root, "output")
    with open(os.path.join(out, "call.json"), "w") as f:
        json.dump({"argv": argv}, f)
    mode = os.environ.get("FAKE_ENGINE", "complete")
    print("[INFO] Running KAVRO", flush=True)
    if mode == "error":
        print("[PROCESS] Window 1 of 2[ERROR] Invalid number '1,5' in file map.txt, line 3")
        sys.exit(2)
    if mode == "usage":
        sys.stderr.write("Argument 'aop' received invalid value type 'x'\\n  usage ...\\n")
        sys.exit(1)
    if mode == "sleep":
        sys.stderr.write("[WARNING] The map has 2 points without a neighbour\\n")
        sys.stderr.flush()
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


class FifoWatch:
    """Whether anyone opens the file `path`, if it is a FIFO, for reading while the watch runs:
    such a reader is let go on (it reads the end of the file) instead of hanging."""

    def __init__(self, path):
        self.path, self.opened = path, False
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def _watch(self):
        while not self._stop.is_set():
            try:  # succeeds only while the FIFO is open for reading
                os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
                self.opened = True
            except OSError:
                time.sleep(0.002)

    def __enter__(self):
        if stat.S_ISFIFO(os.lstat(self.path).st_mode):
            self._thread.start()
        return self

    def __exit__(self, *exception):
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join()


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
            case, folder, mesh, points, period, mode, options, lat_offset, patient, timeout
            a, ../data/a, , , 250, RHYTHMIA, "--minarrows 8 --coresep '12'", , p1, 90

            b, , ../data/x.mesh, ../data/x.csv, , , , ,p2
            c, , ../data/x.mesh, ../data/x.csv, 300, 0, , -12.5, p3, None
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
        # A row's timeout in s; empty: the workflow's; none or 0: no timeout.
        self.assertEqual([case.timeout for case in cases.values()], [90, None, 0])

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
            ("timeout1,../data/a,,,,,,,1.5", "the timeout '1.5' is not a whole number"),
            ("timeout2,../data/a,,,,,,,-5", "not a whole number of seconds"),
            ("fields,../data/a,,,220,1,--quick 1,,,extra", "10 fields for 9 columns"),
            ("good,../data/a", None),
            ("good,../data/a,,,300", "already used on line"),
        ]
        header = "case,folder,mesh,points,period,mode,options,lat_offset,timeout\n"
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

    def test_a_row_whose_source_and_folder_under_the_results_overlap_is_refused(self):
        # The results folder is the sheet's folder, a project folder with its cases in cases/.
        sheets = self.dir / "sheets"
        for folder in ("cases/mine", "cases/inner/sub", "cases/reader", "cases/linked", "."):
            (sheets / folder / "input").mkdir(parents=True, exist_ok=True)
        write(sheets / "cases" / "imp" / "input" / "x.mesh", "")
        write(self.dir / "data" / "x.csv", "")
        (self.dir / "data" / "linked").symlink_to(sheets / "cases" / "linked")
        self.case_folder("a")
        rows = [
            ("mine,cases/mine", "the case folder {s}/cases/mine is the folder the workflow "
                                "lays out for this case"),
            ("inner,cases/inner/sub", "the case folder {s}/cases/inner/sub lies inside "
                                      "{s}/cases/inner, the folder the workflow lays out"),
            ("outer,.", "the case folder {s} holds {s}/cases/outer, the folder the workflow"),
            ("linked,../data/linked", "the case folder {s}/cases/linked is the folder the"),
            ("imp,,cases/imp/input/x.mesh,../data/x.csv",
             "the mesh file {s}/cases/imp/input/x.mesh lies inside {s}/cases/imp, the folder"),
            # Read while the prepare of the case "reader" rewrites it.
            ("reading,cases/reader", "the case folder {s}/cases/reader is the folder the "
                                     "workflow lays out for the case 'reader' of this sheet"),
            ("reader,../data/a", None),
            ("good,../data/a", None),
        ]
        sheet = write(sheets / "cohort.csv", "case,folder,mesh,points\n" +
                      "".join(row + "\n" for row, _ in rows))
        cases, refused, _ = cohort.read_sheet(sheet, sheets)
        self.assertEqual(list(cases), ["reader", "good"])
        expected = [(row.split(",")[0], reason) for row, reason in rows if reason]
        self.assertEqual([r.case for r in refused], [name for name, _ in expected])
        for refusal, (name, reason) in zip(refused, expected):
            with self.subTest(row=name):
                self.assertIn(reason.format(s=sheets.resolve()), refusal.reason)
        # With the results elsewhere, every row is taken.
        cases, refused, _ = cohort.read_sheet(sheet, self.dir / "results")
        self.assertEqual((len(cases), refused), (len(rows), []))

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
        self.assertEqual(call["argv"], ["--aop", "5", "--latfile", "map.txt", "--threads", "3",
                                        "--max-memory", "2000", "--period", "250", "--mode", "2",
                                        "--minarrows", "8", "--period", "300", "--root", root])
        engine = self.record("a", "engine")
        self.assertEqual((engine["status"], engine["threads"]), ("complete", 3))
        self.assertEqual(engine["top_sources"], {"": "focal at (1, 2, 3) mm, vertex 7, score 0.5"})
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

    def test_prepare_deletes_of_a_case_folder_only_what_the_workflow_wrote(self):
        root = cohort.case_root(self.results, "a")
        case = self.case("a")
        source = Path(case.folder)

        def files(folder):
            return sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*"))

        def prepared():
            self.stages(case, upto="prepare")
            return self.record("a", "prepare")

        # A folder in the case's place that the workflow did not lay out is left as it is.
        write(root / "input" / "keep.txt", "mine\n")
        write(root / "notes.txt", "mine\n")
        record = prepared()
        self.assertEqual(record["status"], "failed")
        self.assertIn(f"{root.resolve()} exists, and the workflow did not lay it out",
                      record["error"])
        self.assertEqual(files(root), ["input", "input/keep.txt", "notes.txt"])
        shutil.rmtree(root)

        # What the workflow copied, it replaces: a file gone from the source goes.
        write(source / "input" / "old.txt", "0\n")
        self.assertEqual(prepared()["status"], "complete")
        (source / "input" / "old.txt").unlink()
        self.assertEqual(prepared()["status"], "complete")
        self.assertEqual(files(root / "input"), ["map.txt"])

        # What someone else put into input/ stops the prepare before it deletes anything.
        write(root / "input" / "sub" / "mine.txt", "mine\n")
        record = prepared()
        self.assertEqual(record["status"], "failed")
        self.assertIn(f"{root.resolve()}/input holds what the workflow did not write (sub, "
                      "sub/mine.txt): nothing was deleted", record["error"])
        self.assertEqual(files(root / "input"), ["map.txt", "sub", "sub/mine.txt"])
        shutil.rmtree(root / "input" / "sub")

        # A row naming the case folder that the workflow laid out for it (an earlier results
        # folder used again) is refused, and that folder kept.
        again = cohort.Case(name="a", line=2, folder=str(root))
        cohort.prepare(again, self.results, cohort.status_path(self.results, "a", "prepare"),
                       cohort.log_path(self.results, "a", "prepare"), "kavro-import")
        record = self.record("a", "prepare")
        self.assertEqual(record["status"], "failed")
        self.assertIn("is the folder the workflow lays out for this case", record["error"])
        self.assertEqual(files(root / "input"), ["map.txt"])

        # A case folder that an earlier version of the workflow laid out has no record of it,
        # but the case's records are there: it is the workflow's.
        (root / cohort.CASE_RECORD).unlink()
        self.assertEqual(prepared()["status"], "complete")
        self.assertEqual(files(root / "input"), ["map.txt"])

    def test_a_case_folder_holding_a_special_file_is_refused_by_name(self):
        def bind(path):
            with socket.socket(socket.AF_UNIX) as server:
                server.bind(str(path))

        special = [
            ("pipe", "input/pipe", os.mkfifo, "a named pipe (FIFO)"),
            ("deep", "input/sub/pipe", os.mkfifo, "a named pipe (FIFO)"),
            ("device", "input/null", lambda p: p.symlink_to("/dev/null"), "a character device"),
            ("socket", "input/socket", bind, "a socket"),
            ("dangling", "input/gone", lambda p: p.symlink_to(p.parent / "missing"),
             "a link to nothing"),
            ("loop", "input/sub/up", lambda p: p.symlink_to(p.parent.parent),
             "a link to the folder"),
            ("command", "command.txt", os.mkfifo, "is not a regular file"),
        ]
        for name, where, make, kind in special:
            with self.subTest(case=name):
                folder = self.case_folder(name, command=None if name == "command" else
                                          ("--aop", "5", "--latfile", "map.txt"))
                path = folder / where
                path.parent.mkdir(parents=True, exist_ok=True)
                make(path)
                with FifoWatch(path) as watch:
                    self.stages(cohort.Case(name=name, line=2, folder=str(folder)),
                                upto="prepare")
                self.assertFalse(watch.opened, "the FIFO was opened")
                record = self.record(name, "prepare")
                self.assertEqual(record["status"], "failed")
                self.assertIn(str(path), record["error"])
                self.assertIn(kind, record["error"])
                self.assertFalse((cohort.case_root(self.results, name) / "input").exists())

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


def fixture(name):
    """A summary.json of the engine (tests/data/summary), parsed."""
    return json.loads((SUMMARIES / name).read_text(encoding="utf-8"))


def without_fields(summary):
    """`summary` as a run without the fields stage writes it: no ranked sources anywhere."""
    keys = ("top_source", "sources", "answer", "fields")
    summary = {k: v for k, v in summary.items() if k not in keys}
    summary["times"] = [{k: v for k, v in t.items() if k not in keys} for t in summary["times"]]
    return summary


def as_schema1(summary):
    """`summary` as an older engine wrote it: no answer, no cycles or ranks of the loops."""
    summary = {k: v for k, v in summary.items() if k != "answer"} | {"schema": 1}
    summary["times"] = [t | {"loops": [{k: v for k, v in loop.items()
                                        if k not in ("cycle_ms", "rank")}
                                       for loop in t["loops"]]} for t in summary["times"]]
    return summary


class FindingsTest(Folder):
    """The tables of hand-made result folders that hold the engine's summaries."""

    def setUp(self):
        super().setUp()
        self.results = self.dir / "results"
        self.names = []

    def finished_case(self, name, summary=None, listed=True, printed=None):
        """A case whose three stages completed, its output/summary.json `summary` (a dict, or
        text as it is), listed in its run record unless `listed` is False; `printed` the
        console's top sources of the engine record."""
        output = cohort.case_root(self.results, name) / "output"
        if summary is not None:
            text = summary if isinstance(summary, str) else json.dumps(summary)
            write(output / "summary.json", text)
        write(output / "run.json", json.dumps({
            "status": "complete", "version": "0.9", "settings": {"period": 1, "mode": 9},
            "files": [{"name": "summary.json"}] if listed else []}))
        for stage in cohort.STAGES:
            cohort.write_json(cohort.status_path(self.results, name, stage),
                              {"stage": stage, "status": "complete", "seconds": 1.5,
                               "threads": 2, "top_sources": printed or {}})
        self.case_folder(name)
        self.names.append(name)

    def table(self):
        """The findings and failures tables of the cases made so far, and what the tables stage
        logged."""
        sheet = write(self.dir / "cohort.csv", "case,folder\n" + "".join(
            f"{name},data/{name}\n" for name in self.names))
        findings, failures = self.results / "findings.csv", self.results / "failures.csv"
        logged = io.StringIO()
        with contextlib.redirect_stderr(logged):
            cohort.tables(sheet, self.results, findings, failures)
        rows = {}
        with open(findings, newline="") as stream:
            for row in csv.DictReader(stream):
                rows.setdefault(row["case"], []).append(row)
        with open(failures, newline="") as stream:
            failed = {row["case"]: row for row in csv.DictReader(stream)}
        return rows, failed, logged.getvalue()

    def test_every_finding_of_a_row_is_what_summary_json_says(self):
        # The time series' loops have cycles of 220 and 220.5 ms and its rank-1 circuit is not
        # the loop of most support: no rule of the table's own gives these.
        names = {"focal": "focal.json", "imported": "focal-imported.json",
                 "reentry": "reentry.json", "series": "series.json"}
        printed = {"focal": {"": "focal at (1, 2, 3) mm"},
                   "series": {"0": "circuit at (4, 5, 6) mm", "55": "circuit at (7, 8, 9) mm"}}
        for name, file_name in names.items():
            self.finished_case(name, fixture(file_name), printed=printed.get(name))
        rows, failed, logged = self.table()
        self.assertEqual((failed, logged), ({}, ""))
        for name, file_name in names.items():
            summary = fixture(file_name)
            with self.subTest(summary=file_name):
                self.assertEqual([summary_rows.table_findings(r) for r in rows[name]],
                                 summary_rows.expected_rows(summary))
                for row in rows[name]:
                    self.assertEqual((row["status"], row["top_from"], row["warnings"]),
                                     ("complete", "summary.json", ""))
                    self.assertEqual((row["period"], row["mode"]),
                                     (str(summary["settings"]["period"]),
                                      str(summary["settings"]["mode"])))
        self.assertEqual([r["loop_cycle_ms"] for r in rows["series"]],
                         ["220;220;220;220", "220;220;220;220", "220.5;220"])
        self.assertIn("-201 ms on the mapping system", rows["imported"][0]["answer"])
        # The console's line of each window goes to the row of its time.
        self.assertEqual([r["engine_top_source"] for r in rows["series"]],
                         ["circuit at (4, 5, 6) mm", "circuit at (7, 8, 9) mm", ""])
        self.assertEqual(rows["focal"][0]["engine_top_source"], "focal at (1, 2, 3) mm")

    def test_without_ranked_sources_the_top_source_stays_empty_and_the_row_says_why(self):
        self.finished_case("series", without_fields(fixture("series.json")))
        self.finished_case("nothing", fixture("reentry.json") | {"top_source": None,
                                                                 "sources": []})
        rows, failed, logged = self.table()
        self.assertEqual(failed, {})
        for row in rows["series"]:
            self.assertEqual((row["status"], row["top_kind"], row["top_x"], row["top_from"]),
                             ("complete", "", "", ""))
            self.assertIn("the fields stage did not run", row["warnings"])
            self.assertRegex(check_answers.miss(row, "axis", [0, 0, 0]), "no ranked sources")
        # The loops and their cycles are the loop search's, with or without the fields stage.
        self.assertEqual([summary_rows.table_findings(r)["loop_cycle_ms"] for r in rows["series"]],
                         [[220] * 4, [220] * 4, [220.5, 220]])
        self.assertIn("Case series: 3 of 3 analysed time(s) have no ranked sources", logged)
        [row] = rows["nothing"]
        self.assertEqual((row["top_kind"], row["top_x"], row["top_score"], row["top_from"]),
                         ("none", "", "", "summary.json"))

    def test_an_older_summary_is_read_with_a_warning_and_a_run_without_one_refused(self):
        self.finished_case("old-reentry", as_schema1(fixture("reentry.json")))
        self.finished_case("old-focal", fixture("focal-schema1.json"))
        # A summary.json on disk that the run record does not list is not this run's.
        self.finished_case("before", fixture("reentry.json"), listed=False)
        self.finished_case("garbled", "{\"schema\": 2, \"times\": ")
        rows, failed, logged = self.table()
        for name, kind in (("old-reentry", "circuit"), ("old-focal", "focal")):
            with self.subTest(case=name):
                [row] = rows[name]
                top = fixture(f"{name[4:]}.json")["top_source"]
                self.assertEqual((row["status"], row["top_kind"], row["top_from"]),
                                 ("complete", kind, "summary.json"))
                self.assertEqual(summary_rows.table_findings(row)["top"],
                                 (top["x"], top["y"], top["z"]))
                # Schema 1 holds neither the loops' cycles nor the answer: nothing stands in.
                self.assertEqual((row["loop_cycle_ms"], row["answer"]), ("", ""))
                self.assertIn("of schema 1", row["warnings"])
                self.assertRegex(logged, rf"\[WARNING\] Case {name}: .*of schema 1")
        self.assertEqual(rows["old-reentry"][0]["loops"], "1")
        for name, message in (("before", "holds no summary.json: its run (kavro-engine 0.9) "
                                         "predates it"),
                              ("garbled", "summary.json cannot be read")):
            with self.subTest(case=name):
                [row] = rows[name]
                self.assertEqual((row["status"], row["failed_stage"], row["top_kind"]),
                                 ("failed", "findings", ""))
                self.assertEqual((failed[name]["stage"], failed[name]["status"]),
                                 ("findings", "error"))
                self.assertIn(message, failed[name]["error"])
        engine_record = cohort.status_path(self.results, "before", "engine")
        self.assertIn(f"delete {engine_record}", failed["before"]["error"])

    def test_tables_list_failures_and_set_failed_records_aside(self):
        self.finished_case("good", fixture("reentry.json"))
        cohort.write_json(cohort.status_path(self.results, "bad", "prepare"),
                          {"stage": "prepare", "status": "complete", "options": []})
        cohort.write_json(cohort.status_path(self.results, "bad", "engine"),
                          cohort.failed("engine", 2, "[ERROR] Invalid number", "bad.log"))
        cohort.write_json(cohort.status_path(self.results, "bad", "export"),
                          {"stage": "export", "status": "skipped"})
        sheet = write(self.dir / "cohort.csv", textwrap.dedent("""\
            case,folder,period
            good,data/good
            bad,data/good,250
            ../up,data/good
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

    def recorded(self, name, hashed=True):
        """A finished case whose run record lists its summary with bytes, lines and SHA-256 (or,
        as an earlier engine did, bytes and lines only)."""
        self.finished_case(name, fixture("reentry.json"))
        output = cohort.case_root(self.results, name) / "output"
        data = (output / "summary.json").read_bytes()
        listed = {"name": "summary.json", "bytes": len(data), "lines": data.count(b"\n")}
        if hashed:
            listed["sha256"] = hashlib.sha256(data).hexdigest()
        write(output / "run.json", json.dumps({"status": "complete", "version": "0.1.0",
                                               "files": [listed]}))
        return output

    def test_a_summary_changed_after_the_run_is_refused(self):
        edited = self.recorded("edited")
        earlier = self.recorded("earlier", hashed=False)
        self.recorded("kept")
        for output in (edited, earlier):
            text = (output / "summary.json").read_text()
            self.assertIn('"kind": "circuit"', text)
            # The top source's kind, the file's size and lines kept.
            (output / "summary.json").write_text(
                text.replace('"kind": "circuit"', '"kind": "focal"  '))
        rows, failed, _ = self.table()
        self.assertEqual(set(failed), {"edited"})
        self.assertEqual(failed["edited"]["error"],
                         f"{edited / 'summary.json'} was changed after the run: its SHA-256 "
                         f"differs from the run record {edited / 'run.json'}")
        self.assertEqual(rows["kept"][0]["top_kind"], "circuit")
        # A record without SHA-256 checks size and lines only.
        self.assertEqual(rows["earlier"][0]["top_kind"], "focal")

    def test_a_summary_of_another_size_is_refused(self):
        output = self.recorded("cut", hashed=False)
        (output / "summary.json").write_text("{}\n")
        _, failed, _ = self.table()
        self.assertRegex(failed["cut"]["error"], r"summary.json has 3 bytes and 1 line where the "
                         r"run record .*run.json gives \d+ bytes and 0 lines: it was changed "
                         r"after the run")


class ConsoleTest(unittest.TestCase):
    def test_the_top_source_lines_by_time(self):
        cases = [
            ("[INFO] Fields\nTop source: focal at (1, 2, 3) mm, vertex 7, score 0.5\n",
             {"": "focal at (1, 2, 3) mm, vertex 7, score 0.5"}),
            # A time series' windows end in any order, their progress lines in a carriage
            # return, so a window's line may share a line of the log with one.
            ("[PROCESS] Window 2 of 3\rTime 55: Top source: circuit at (4, 5, 6) mm\n"
             "Time -20: Top source: none (no focal site or circuit was found)\n"
             "Time 0: Top source: circuit at (7, 8, 9) mm\n",
             {"55": "circuit at (4, 5, 6) mm", "0": "circuit at (7, 8, 9) mm",
              "-20": "none (no focal site or circuit was found)"}),
            ("[INFO] Running KAVRO\n", {}),
        ]
        for text, printed in cases:
            with self.subTest(text=text[:20]):
                self.assertEqual(cohort.console_top_sources(text), printed)


class ReaderImportTest(Folder):
    """The tables stage run as a program from a copy of the workflow laid out as in the
    installed bundle (ROOT/workflows/cohort/scripts, ROOT/kavro_frontend)."""

    def run_tables(self, reader):
        root = self.dir / "kavro"
        scripts = root / "workflows" / "cohort" / "scripts"
        scripts.mkdir(parents=True)
        shutil.copy(SCRIPTS / "cohort.py", scripts)
        if reader:
            (root / "kavro_frontend").mkdir()
            for name in ("__init__.py", "summary.py"):
                shutil.copy(FRONTEND / "kavro_frontend" / name, root / "kavro_frontend")
        results = self.dir / "results"
        write(cohort.case_root(results, "r") / "output" / "summary.json",
              (SUMMARIES / "reentry.json").read_text(encoding="utf-8"))
        write(cohort.case_root(results, "r") / "output" / "run.json", json.dumps(
            {"status": "complete", "files": [{"name": "summary.json"}]}))
        for stage in cohort.STAGES:
            cohort.write_json(cohort.status_path(results, "r", stage),
                              {"stage": stage, "status": "complete"})
        self.case_folder("r")
        sheet = write(self.dir / "cohort.csv", "case,folder\nr,data/r\n")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        done = subprocess.run([sys.executable, str(scripts / "cohort.py"), "tables",
                               "--sheet", str(sheet), "--results", str(results),
                               "--findings", str(results / "findings.csv"),
                               "--failures", str(results / "failures.csv")],
                              cwd=self.dir, env=env, capture_output=True, text=True,
                              check=False)
        return done, results / "findings.csv", root

    def test_the_bundles_reader_is_found_beside_the_workflow(self):
        done, findings, _ = self.run_tables(reader=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(findings, newline="") as stream:
            [row] = list(csv.DictReader(stream))
        self.assertEqual((row["top_kind"], row["loop_cycle_ms"]), ("circuit", "220"))

    def test_without_the_reader_the_tables_stop_and_say_where_they_looked(self):
        done, findings, root = self.run_tables(reader=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("kavro_frontend/summary.py, which cannot be imported", done.stderr)
        self.assertIn(str(root / "frontend" / "kavro_frontend"), done.stderr)
        self.assertFalse(findings.exists())

if __name__ == "__main__":
    unittest.main()
