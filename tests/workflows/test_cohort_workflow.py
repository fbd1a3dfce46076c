"""The cohort workflow under Snakemake with the real programs: a small demo cohort of synthetic
maps with known answers, a CARTO-style export, deliberately broken cases and hostile sheet rows,
case folders that lie where the workflow writes, and a case whose engine run hangs.

Needs KAVRO_BUILD_DIR (kavro-engine, kavro-import, kavro-export, generate_case) and Snakemake
(KAVRO_SNAKEMAKE, else snakemake on PATH)."""

import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
WORKFLOW = SOURCE / "workflows" / "cohort"
sys.path.insert(0, str(WORKFLOW / "scripts"))
sys.path.insert(0, str(SOURCE / "tests" / "interop" / "vtk"))
import check_answers  # noqa: E402
import summary_rows  # noqa: E402
from carto_fixture import write_carto_export  # noqa: E402

BUILD = Path(os.environ.get("KAVRO_BUILD_DIR", SOURCE / "build")).resolve()
SNAKEMAKE = os.environ.get("KAVRO_SNAKEMAKE") or shutil.which("snakemake") or "snakemake"
HEADER = ["case", "folder", "mesh", "points", "period", "mode", "options", "lat_offset"]


def read_table(path):
    with open(path, encoding="utf-8", newline="") as stream:
        return list(csv.DictReader(stream))


class Cohort:
    """A demo cohort in a temporary folder, with the workflow run on it from that folder."""

    def __init__(self, cases, broken=True):
        self._temporary = tempfile.TemporaryDirectory(prefix="kavro-cohort-")
        self.dir = Path(self._temporary.name)
        self.sheet = self.dir / "cohort.csv"
        self.results = self.dir / "results"
        command = [sys.executable, str(WORKFLOW / "scripts" / "make_demo.py"),
                   "--generator", str(BUILD / "generate_case"), "--out", str(self.dir),
                   "--cases", str(cases)] + (["--broken"] if broken else [])
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)

    def add_rows(self, rows):
        with open(self.sheet, "a", encoding="utf-8", newline="") as stream:
            writer = csv.DictWriter(stream, fieldnames=HEADER, restval="", lineterminator="\n")
            writer.writerows(rows)

    def set_period(self, name, period):
        rows = read_table(self.sheet)
        for row in rows:
            if row["case"] == name:
                row["period"] = str(period)
        with open(self.sheet, "w", encoding="utf-8", newline="") as stream:
            writer = csv.DictWriter(stream, fieldnames=HEADER, lineterminator="\n")
            writer.writeheader()
            writer.writerows(rows)

    def snakemake(self, *extra, fails=False, sheet=None, results=None, bin=BUILD, config=()):
        """Runs the workflow and returns what it printed. With `fails`, Snakemake must end with
        a non-zero status, and only because the last job found failures in the tables."""
        command = [SNAKEMAKE, "-s", str(WORKFLOW / "Snakefile"), "--cores", "2", *extra,
                   "--config", f"sheet={sheet or self.sheet}",
                   f"results={results or self.results}", f"bin={bin}", *config]
        done = subprocess.run(command, cwd=self.dir, capture_output=True, text=True,
                              timeout=900, check=False)
        output = done.stdout + done.stderr
        if fails:
            if done.returncode == 0 or "[ERROR] The cohort has" not in output:
                raise AssertionError(f"snakemake did not end with the cohort's failures "
                                     f"({done.returncode}):\n{output[-4000:]}")
            if re.search(r"Error in rule (?!outcome:)", output):
                raise AssertionError(f"a job other than outcome failed:\n{output[-4000:]}")
        elif done.returncode != 0:
            raise AssertionError(f"snakemake failed ({done.returncode}):\n{output[-4000:]}")
        return output

    def findings(self, results=None):
        return read_table((results or self.results) / "cohort_findings.csv")

    def failures(self, results=None):
        return read_table((results or self.results) / "cohort_failures.csv")

    def records(self):
        """The modification time of every stage record, by path relative to status/."""
        status = self.results / "status"
        return {str(p.relative_to(status)): p.stat().st_mtime_ns for p in status.rglob("*.json")}

    def cleanup(self):
        self._temporary.cleanup()


class CohortRunTest(unittest.TestCase):
    """One run of five synthetic cases, a CARTO export, two broken cases and hostile rows."""

    @classmethod
    def setUpClass(cls):
        cls.cohort = Cohort(cases=5)
        carto = write_carto_export(cls.cohort.dir / "carto")
        broken = cls.cohort.dir / "carto-broken"
        broken.mkdir()
        lines = carto.points.read_text(encoding="utf-8").splitlines(keepends=True)
        lines[3] = lines[3].rstrip("\n") + ",7\n"  # a row with more fields than the header
        (broken / "points.csv").write_text("".join(lines), encoding="utf-8")
        cls.cohort.add_rows([
            {"case": "carto", "mesh": "carto/sphere.mesh", "points": "carto/points.csv",
             "period": "220"},
            {"case": "carto-broken", "mesh": "carto/sphere.mesh",
             "points": "carto-broken/points.csv", "period": "220"},
            {"case": "hostile-options", "folder": "cases/reentry-01",
             "options": "--minarrows 6 ; touch PWNED $(touch PWNED2)"},
            {"case": "../escape", "folder": "cases/reentry-01"},
            {"case": "x;touch PWNED3", "folder": "cases/reentry-01"},
            {"case": "elsewhere", "folder": "cases/reentry-01", "options": "--root /tmp"},
        ])
        cls.output = cls.cohort.snakemake(fails=True)

    @classmethod
    def tearDownClass(cls):
        cls.cohort.cleanup()

    def test_findings_match_the_known_answers(self):
        results = check_answers.check(self.cohort.sheet, self.cohort.results /
                                      "cohort_findings.csv")
        self.assertEqual([name for name, _, _ in results],
                         ["reentry-01", "focal-01", "series-01", "reentry-02", "focal-02",
                          "hostile-options"])
        # The copy of reentry-01 whose options the engine refused has no finding to match.
        self.assertEqual(results.pop(), ("hostile-options", False,
                                         "axis (12.5, -30, 95): engine failed"))
        for name, matches, text in results:
            with self.subTest(case=name):
                self.assertTrue(matches, text)
        # The CARTO export circulates around the vertical line through (12.5, -30) at 220 ms.
        [row] = [r for r in self.cohort.findings() if r["case"] == "carto"]
        self.assertEqual((row["status"], row["period"], row["mode"]), ("complete", "220", "1"))
        distance = check_answers.miss(row, "axis", [12.5, -30.0, 95.0])
        self.assertLessEqual(distance, check_answers.DEFAULT_TOLERANCE)
        series = [r for r in self.cohort.findings() if r["case"] == "series-01"]
        self.assertEqual([int(r["time"]) for r in series], list(range(0, 661, 55)))

    def test_each_row_holds_the_findings_of_its_cases_summary(self):
        rows = {}
        for row in self.cohort.findings():
            rows.setdefault(row["case"], []).append(row)
        # series-01 runs with the sheet's --fields 1: every window has ranked sources of its own.
        for name in ("reentry-01", "focal-01", "series-01", "carto"):
            with self.subTest(case=name):
                output = self.cohort.results / "cases" / name / "output"
                summary = json.loads((output / "summary.json").read_text(encoding="utf-8"))
                self.assertEqual([summary_rows.table_findings(r) for r in rows[name]],
                                 summary_rows.expected_rows(summary))
                self.assertEqual({(r["top_from"], r["warnings"]) for r in rows[name]},
                                 {("summary.json", "")})

    def test_broken_cases_land_in_the_failure_table_and_the_others_finish(self):
        failures = {(r["case"], r["stage"], r["status"]): r for r in self.cohort.failures()}
        self.assertEqual(sorted(failures), sorted([
            ("broken-comma", "engine", "2"), ("carto-broken", "import", "2"),
            ("hostile-options", "engine", "1"), ("../escape", "sheet", "refused"),
            ("x;touch PWNED3", "sheet", "refused"), ("elsewhere", "sheet", "refused")]))
        comma = failures[("broken-comma", "engine", "2")]
        self.assertRegex(comma["error"], r"^\[ERROR\] Invalid number '-?\d+,\d+' in file .*"
                                         r"broken-comma/input/map\.txt, line 5$")
        self.assertTrue(Path(comma["log"]).is_file())
        self.assertIn("[ERROR]", failures[("carto-broken", "import", "2")]["error"])
        self.assertIn("not allowed", failures[("elsewhere", "sheet", "refused")]["error"])
        by_case = {}
        for row in self.cohort.findings():
            by_case.setdefault(row["case"], set()).add((row["status"], row["failed_stage"]))
        for name in ("reentry-01", "focal-01", "series-01", "reentry-02", "focal-02", "carto"):
            with self.subTest(case=name):
                self.assertEqual(by_case[name], {("complete", "")})
                vtk = self.cohort.results / "cases" / name / "output" / "vtk"
                self.assertTrue(list(vtk.glob("loops_t*.vtp")))
        self.assertEqual(by_case["broken-comma"], {("failed", "engine")})
        self.assertEqual(by_case["carto-broken"], {("failed", "import")})
        self.assertNotIn("../escape", by_case)
        # The tables are written, and then the workflow ends with a non-zero status.
        self.assertIn("The cohort has 6 failure(s): broken-comma (engine), carto-broken "
                      "(import), hostile-options (engine), ../escape (sheet)", self.output)
        self.assertFalse((self.cohort.results / "status" / "cohort.json").exists())

    def test_nothing_is_written_outside_the_results_folder(self):
        top = {p.name for p in self.cohort.dir.iterdir()}
        self.assertEqual(top, {"cases", "carto", "carto-broken", "cohort.csv", "results",
                               ".snakemake"})
        self.assertEqual([p for p in self.cohort.dir.rglob("PWNED*")], [])
        self.assertFalse((self.cohort.dir / "escape").exists())
        self.assertEqual(sorted(p.name for p in (self.cohort.results / "cases").iterdir()),
                         sorted(["reentry-01", "focal-01", "series-01", "reentry-02",
                                 "focal-02", "broken-comma", "carto", "carto-broken",
                                 "hostile-options"]))
        # The source case folders are read only: generate_case left their output/ empty.
        for source in (self.cohort.dir / "cases").iterdir():
            with self.subTest(case=source.name):
                self.assertEqual(list((source / "output").iterdir()), [])


class CohortRerunTest(unittest.TestCase):
    """Runs of the workflow after the first redo what failed or changed, and nothing else."""

    def setUp(self):
        self.cohort = Cohort(cases=2)
        self.addCleanup(self.cohort.cleanup)

    def test_a_rerun_redoes_only_the_failed_and_the_changed(self):
        cohort = self.cohort
        cohort.snakemake(fails=True)
        first = cohort.records()
        self.assertIn("broken-comma/engine.failed-", " ".join(first))

        cohort.snakemake(fails=True)
        second = cohort.records()
        again = {k for k in second if k not in first or second[k] != first[k]}
        self.assertEqual({k.split(".")[0] for k in again},
                         {"broken-comma/engine", "broken-comma/export"})
        self.assertEqual([r["case"] for r in cohort.failures()], ["broken-comma"])

        # Repair the broken map and give another case a new cycle length.
        shutil.copy(cohort.dir / "cases" / "reentry-01" / "input" / "map.txt",
                    cohort.dir / "cases" / "broken-comma" / "input" / "map.txt")
        cohort.set_period("focal-01", 350)
        cohort.snakemake()
        third = cohort.records()
        changed = {k for k in third if k not in second or third[k] != second[k]}
        # Nothing failed: the last job writes its record, and Snakemake ends with status 0.
        self.assertEqual(changed, {"broken-comma/prepare.json", "broken-comma/engine.json",
                                   "broken-comma/export.json", "focal-01/engine.json",
                                   "focal-01/export.json", "cohort.json"})
        self.assertEqual(cohort.failures(), [])
        periods = {r["case"]: r["period"] for r in cohort.findings()}
        self.assertEqual(periods, {"reentry-01": "220", "focal-01": "350",
                                   "broken-comma": "220"})

        self.assertIn("Nothing to be done", cohort.snakemake("--dry-run"))


def snapshot(folder):
    """Every file under `folder` with its bytes."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in Path(folder).rglob("*")
            if p.is_file()}


class CaseFolderUnderTheResultsTest(unittest.TestCase):
    """A sheet whose case folders lie where the workflow lays out its own: the project folder
    given as the results folder, and an earlier results folder used again."""

    def test_such_a_row_is_refused_and_its_folder_left_as_it_is(self):
        cohort = Cohort(cases=1, broken=False)
        self.addCleanup(cohort.cleanup)
        mine = cohort.dir / "cases" / "reentry-01"
        before = snapshot(mine)
        self.assertIn("input/map.txt", before)
        # results = the sheet's folder: RESULTS/cases/reentry-01 is the case folder itself.
        cohort.add_rows([{"case": "copy", "folder": "cases/reentry-01"}])
        cohort.snakemake(fails=True, results=cohort.dir)
        self.assertEqual(snapshot(mine), before)
        [failure] = cohort.failures(cohort.dir)
        self.assertEqual((failure["case"], failure["stage"], failure["status"]),
                         ("reentry-01", "sheet", "refused"))
        self.assertIn(f"the case folder {mine.resolve()} is the folder the workflow lays out "
                      "for this case", failure["error"])
        self.assertEqual([(r["case"], r["status"]) for r in cohort.findings(cohort.dir)],
                         [("copy", "complete")])

        # The case folder "copy" that this run laid out, named by a sheet of its own.
        laid_out = cohort.dir / "cases" / "copy"
        before = snapshot(laid_out)
        self.assertIn("input/map.txt", before)
        again = cohort.dir / "again.csv"
        again.write_text("case,folder\ncopy,cases/copy\n", encoding="utf-8")
        cohort.snakemake(fails=True, sheet=again, results=cohort.dir)
        self.assertEqual(snapshot(laid_out), before)
        [failure] = cohort.failures(cohort.dir)
        self.assertEqual((failure["case"], failure["stage"]), ("copy", "sheet"))
        self.assertIn("is the folder the workflow lays out for this case", failure["error"])


# A kavro-engine that hangs for the case "hung" and runs the real engine for the others.
HANGING_ENGINE = f"""#!{sys.executable}
import os, sys, time
if os.path.basename(sys.argv[-1]) == "hung":
    time.sleep(60)
    sys.exit(0)
os.execv({str(BUILD / "kavro-engine")!r}, [sys.argv[0]] + sys.argv[1:])
"""


class EngineTimeoutTest(unittest.TestCase):
    """The timeout of each engine job: its default, the sheet's column, --config timeout."""

    @classmethod
    def setUpClass(cls):
        cls.cohort = Cohort(cases=1, broken=False)
        cls.sheet = cls.cohort.dir / "timeouts.csv"
        cls.sheet.write_text("case,folder,timeout\nlater,cases/reentry-01,\n"
                             "soon,cases/reentry-01,5\nnever,cases/reentry-01,none\n"
                             "hung,cases/reentry-01,2\n", encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls.cohort.cleanup()

    def planned(self, config):
        """(the runtime in minutes, the --timeout) of each engine job of a dry run."""
        text = self.cohort.snakemake("-n", "-p", sheet=self.sheet, config=config,
                                     results=self.cohort.dir / "planned")
        jobs = re.findall(r"rule engine:\n.*?wildcards: case=(\S+)\n\s+resources: [^\n]*"
                          r"runtime=(\d+)[^\n]*\n\n[^\n]* engine [^\n]*--timeout (\S+) ", text,
                          re.S)
        return {name: (int(runtime), timeout) for name, runtime, timeout in jobs}

    def test_each_row_gets_the_default_or_its_own_timeout(self):
        # The cluster's runtime outlasts the timeout, so that the timeout is what stops a job.
        runs = [((), {"later": (65, "3600"), "soon": (6, "5"), "never": (60, "0"),
                      "hung": (6, "2")}),
                (("timeout=600",), {"later": (15, "600"), "soon": (6, "5"),
                                    "never": (60, "0"), "hung": (6, "2")}),
                (("timeout=0", "runtime=30"),
                 {"later": (30, "0"), "soon": (30, "5"), "never": (30, "0"), "hung": (30, "2")})]
        for config, expected in runs:
            with self.subTest(config=config):
                self.assertEqual(self.planned(config), expected)

    def test_a_hung_case_is_stopped_and_the_others_finish(self):
        bin_dir = self.cohort.dir / "bin"
        bin_dir.mkdir()
        (bin_dir / "kavro-engine").write_text(HANGING_ENGINE, encoding="utf-8")
        (bin_dir / "kavro-engine").chmod(0o755)
        for name in ("kavro-import", "kavro-export"):
            (bin_dir / name).symlink_to(BUILD / name)
        self.cohort.sheet.write_text("case,folder,timeout\nreentry-01,cases/reentry-01,\n"
                                     "hung,cases/reentry-01,2\n", encoding="utf-8")
        self.cohort.snakemake(fails=True, bin=bin_dir)
        [failure] = self.cohort.failures()
        self.assertEqual((failure["case"], failure["stage"], failure["status"]),
                         ("hung", "engine", "timeout"))
        self.assertRegex(failure["error"], r"^stopped after 2 s \(the engine's timeout")
        self.assertIn("stopped after 2 s", Path(failure["log"]).read_text(encoding="utf-8"))
        self.assertEqual({(r["case"], r["status"]) for r in self.cohort.findings()},
                         {("reentry-01", "complete"), ("hung", "failed")})


if __name__ == "__main__":
    unittest.main()
