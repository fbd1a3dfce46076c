import os
import stat
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from unittest import mock

import support  # noqa: F401  (puts the front end on the import path)
from kavro_frontend.engine import (ENGINE_NAME, ConsoleSplitter, EngineOptions, EngineRun,
                                   count_points, engine_command, find_engine, prepare_root,
                                   progress_fraction)


class Case(unittest.TestCase):
    """A temporary root folder with input/map.txt."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="kavro-engine-")
        self.addCleanup(folder.cleanup)
        self.root = Path(folder.name)
        (self.root / "input").mkdir()
        (self.root / "input" / "map.txt").write_text("0 : 1 2 3 4\n1 : 1 2 3 5\n")


class CommandLine(Case):
    def test_options_become_the_engines_command_line(self):
        root = str(self.root)
        cases = [
            ("single map", EngineOptions(root, "map.txt", 2, period=300, mode=1, quick=True,
                                         shift=-5.0),
             ["--period", "300", "--mode", "1", "--focal", "1", "--quick", "1",
              "--shift", "-5.0"]),
            ("single map, no focal search",
             EngineOptions(root, "map.txt", 2, period=250, focal=False),
             ["--period", "250", "--mode", "0", "--focal", "0", "--quick", "0",
              "--shift", "0.0"]),
            ("time series", EngineOptions(root, "map.txt", 2, front=True, start=0, end=1000,
                                          step=10, mode=2),
             ["--period", "-1", "--mode", "2", "--focal", "1", "--front", "1",
              "--start", "0", "--end", "1000", "--step", "10"]),
            ("threads", EngineOptions(root, "map.txt", 2, period=300, threads=3),
             ["--period", "300", "--mode", "0", "--focal", "1", "--quick", "0",
              "--shift", "0.0", "--threads", "3"]),
        ]
        for name, options, tail in cases:
            with self.subTest(name):
                self.assertEqual(options.problems(), [])
                self.assertEqual(engine_command("/b/core/kavro-engine", options),
                                 ["/b/core/kavro-engine", "--root", root, "--latfile",
                                  "map.txt", "--aop", "2"] + tail)

    def test_settings_that_cannot_run_are_named(self):
        root = str(self.root)
        cases = [
            ("no root", EngineOptions("", "map.txt", 2), "Choose a root folder."),
            ("no input", EngineOptions(root, "", 2), "Choose the input file."),
            ("input missing", EngineOptions(root, "other.txt", 2),
             "The input file other.txt is not in"),
            ("no points", EngineOptions(root, "map.txt", 0), "at least 1"),
            ("period 0", EngineOptions(root, "map.txt", 2, period=0),
             "The cycle length must be at least 1"),
            ("step 0", EngineOptions(root, "map.txt", 2, step=0),
             "The time step must be at least 1."),
            ("window backwards", EngineOptions(root, "map.txt", 2, start=10, end=5),
             "ends before it starts"),
            ("mapping system", EngineOptions(root, "map.txt", 2, mode=3),
             "The mapping system must be"),
            ("threads", EngineOptions(root, "map.txt", 2, threads=-1), "The threads must be"),
            ("too many threads", EngineOptions(root, "map.txt", 2, threads=1025),
             "The threads must be"),
        ]
        for name, options, message in cases:
            with self.subTest(name):
                problems = options.problems()
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(message, problems[0])

    def test_points_are_counted_up_to_the_last_filled_line(self):
        cases = [("0 : 1 2 3 4\n1 : 1 2 3 5\n", 2), ("0 : 1 2 3 4\r\n1 : 1 2 3 5", 2),
                 ("0 : 1 2 3 4\n\n \n", 1), ("", 0)]
        for content, count in cases:
            with self.subTest(content=content):
                path = self.root / "input" / "count.txt"
                path.write_bytes(content.encode())
                self.assertEqual(count_points(path), count)

    def test_output_folder_is_created(self):
        output = prepare_root(self.root)
        self.assertTrue(output.is_dir())
        self.assertEqual(output, self.root / "output")
        prepare_root(self.root)  # already there: fine


class FindEngine(Case):
    def executable(self, path: Path) -> Path:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("#!/bin/sh\n")
        path.chmod(path.stat().st_mode | stat.S_IXUSR)
        return path

    def test_variable_then_bundle_then_path(self):
        bundle, on_path = self.root / "bundle", self.root / "bin"
        bundle.mkdir()
        on_path.mkdir()
        with mock.patch.dict(os.environ, {"PATH": str(on_path)}):
            os.environ.pop("KAVRO_ENGINE", None)
            self.assertIsNone(find_engine(bundle))
            from_path = self.executable(on_path / "kavro-engine")
            self.assertEqual(find_engine(bundle), from_path)
            bundled = self.executable(bundle / "core" / ENGINE_NAME)
            self.assertEqual(find_engine(bundle), bundled)
            built = self.executable(self.root / "build" / ENGINE_NAME)
            os.environ["KAVRO_ENGINE"] = str(built)
            self.assertEqual(find_engine(bundle), built)
            # A name that is no file is not replaced by another engine.
            os.environ["KAVRO_ENGINE"] = str(self.root / "gone")
            self.assertIsNone(find_engine(bundle))


class Console(unittest.TestCase):
    def test_lines_and_progress_lines(self):
        cases = [
            ("log lines", ["[INFO] a\n[KAVRO] b\n"], [("line", "[INFO] a"), ("line", "[KAVRO] b")]),
            ("progress replaced by the next",
             ["[PROCESS] Sweep 1/3\r[PROCESS] Sweep 2/3\r[INFO] done\n"],
             [("progress", "[PROCESS] Sweep 1/3"), ("progress", "[PROCESS] Sweep 2/3"),
              ("line", "[INFO] done")]),
            ("Windows line end is one line end", ["a\r\nb\r\n"], [("line", "a"), ("line", "b")]),
            ("line end split between reads", ["a\r", "\nb", "c\n"],
             [("line", "a"), ("line", "bc")]),
            ("progress split between reads", ["[PROCESS] x 1/", "2\r", "y\n"],
             [("progress", "[PROCESS] x 1/2"), ("line", "y")]),
            ("unfinished last line", ["a\nb"], [("line", "a"), ("line", "b")]),
            ("progress last", ["a\nx 1/2\r"], [("line", "a"), ("progress", "x 1/2")]),
            ("engine progress ended by a Windows line end", ["[PROCESS] Window 1 of 2\r\nb\n"],
             [("progress", "[PROCESS] Window 1 of 2"), ("line", "b")]),
        ]
        for name, chunks, expected in cases:
            with self.subTest(name):
                splitter = ConsoleSplitter()
                events = [e for chunk in chunks for e in splitter.feed(chunk)]
                self.assertEqual(events + splitter.finish(), expected)

    def test_engine_progress_is_handed_on_as_it_comes(self):
        # A window that finishes moves the progress bar before the engine writes anything more.
        splitter = ConsoleSplitter()
        self.assertEqual(splitter.feed("[PROCESS] Window 3 of 12\r"),
                         [("progress", "[PROCESS] Window 3 of 12")])
        self.assertEqual(splitter.feed("[PROCESS] Window 4 of 12\r"),
                         [("progress", "[PROCESS] Window 4 of 12")])
        self.assertEqual(splitter.finish(), [])

    def test_progress_fraction(self):
        cases = [("[PROCESS] Distance sweep 3/4", 0.75), ("[PROCESS] a b 0/10", 0.0),
                 ("[PROCESS] x 5/0", None), ("[INFO] 3/4", None),
                 ("[PROCESS] Window 3 of 12", 0.25), ("[PROCESS] Window 0 of 0", None),
                 ("[INFO] Window 3 of 12", None)]
        for line, fraction in cases:
            with self.subTest(line):
                self.assertEqual(progress_fraction(line), fraction)

    def test_run_reports_every_line_and_the_status(self):
        with tempfile.TemporaryDirectory() as folder:
            script = Path(folder) / "fake_engine.py"
            script.write_text(textwrap.dedent("""\
                import sys
                out = sys.stdout
                out.write("[INFO] Running KAVRO\\n"); out.flush()
                for i in range(1, 4):
                    out.write(f"[PROCESS] Sweep {i}/3\\r"); out.flush()
                out.write("[ERROR] stopped\\n"); out.flush()
                sys.stderr.write("from stderr\\n")
                sys.exit(3)
                """))
            events = []
            run = EngineRun([sys.executable, str(script)],
                            lambda kind, text: events.append((kind, text)))
            run.start()
            self.assertEqual(run.wait(), 3)
            self.assertFalse(run.running())
            self.assertEqual(events, [("line", "[INFO] Running KAVRO"),
                                      ("progress", "[PROCESS] Sweep 1/3"),
                                      ("progress", "[PROCESS] Sweep 2/3"),
                                      ("progress", "[PROCESS] Sweep 3/3"),
                                      ("line", "[ERROR] stopped"), ("line", "from stderr")])


if __name__ == "__main__":
    unittest.main()
