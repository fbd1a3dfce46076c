"""The layering check (tools/check_layers.py) on small trees written for each test."""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "tools",
                      "check_layers.py")
loader_spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(check_layers)

# Every folder with a header, each including the one below it, and the programs' code over
# them: what the layers allow, with nothing to report.
CLEAN = {
    "core/arrays.h": "#pragma once\n",
    "core/parallel.h": '#pragma once\n#include "arrays.h"\n',
    "log/log.h": '#pragma once\n#include "core/arrays.h"\n',
    "settings/options.h": '#include "log/log.h"\n',
    "input/points.h": '#include "settings/options.h"\n',
    "graph/graph.h": '#include "input/points.h"\n#include "core/parallel.h"\n',
    "detect/loop.h": '#include "graph/graph.h"\n',
    "front/front.h": '#include "detect/loop.h"\n#include "graph/graph.h"\n',
    "output/writers.h": '#include "front/front.h"\n',
    "pipeline/run.h": '#include "output/writers.h"\n',
    "pipeline/run.cpp": '#include "pipeline/run.h"\n#include <vector>\n#include <omp.h>\n',
    "interop/exporter.cpp": '#include "output/writers.h"\n#include "interop/exporter.h"\n',
    "interop/exporter.h": '#include "input/points.h"\n',
    "launcher/host.cpp": '#include "log/log.h"\n#include "host.h"\n',
    "launcher/host.h": '#include "core/arrays.h"\n',
    "main.cpp": '#include "pipeline/run.h"\n',
}


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class CheckLayers(unittest.TestCase):
    def check(self, extra):
        """The reports on the clean tree with the files of `extra` added or replaced."""
        with tempfile.TemporaryDirectory() as src:
            write_tree(src, {**CLEAN, **extra})
            return check_layers.check(src)

    def test_the_clean_tree_gives_no_report(self):
        self.assertEqual(self.check({}), [])

    def test_an_include_of_a_layer_a_file_may_not_use_is_reported_with_its_line(self):
        cases = [
            ("core/geometry.cpp", "log/log.h"),
            ("detect/loop.cpp", "output/writers.h"),
            ("graph/graph.cpp", "pipeline/run.h"),
            ("pipeline/timeSeries.cpp", "interop/exporter.h"),
            ("output/writers.cpp", "launcher/host.h"),
            ("interop/importer.cpp", "pipeline/run.h"),
            ("launcher/setup.cpp", "settings/options.h"),
            ("main.cpp", "launcher/host.h"),
        ]
        for path, header in cases:
            with self.subTest(path=path, header=header):
                text = f'// comment\n#include <string>\n#include "{header}"\n'
                reports = self.check({path: text})
                self.assertEqual(len(reports), 1, reports)
                self.assertTrue(reports[0].startswith(f"src/{path}:3: "), reports[0])
                self.assertIn(f"includes {header}", reports[0])

    def test_a_bracketed_include_of_a_file_of_src_counts_too(self):
        reports = self.check({"core/geometry.cpp": "#include <output/writers.h>\n"})
        self.assertEqual(len(reports), 1, reports)
        self.assertTrue(reports[0].startswith("src/core/geometry.cpp:1: "), reports[0])

    def test_includes_that_form_a_cycle_are_reported_once_as_the_cycle(self):
        cases = {
            "two files": ({"detect/a.h": '#include "b.h"\n',
                           "detect/b.h": '#include "detect/a.h"\n'},
                          "detect/a.h -> detect/b.h -> detect/a.h"),
            "three files": ({"core/a.h": '#include "core/b.h"\n',
                                             "core/b.h": '\n#include "core/c.h"\n',
                                             "core/c.h": '#include "a.h"\n'},
                                            "core/a.h -> core/b.h -> core/c.h -> core/a.h"),
            "a file including itself": ({"log/self.h": '#pragma once\n#include "self.h"\n'},
                                        "log/self.h -> log/self.h"),
        }
        for name, (files, cycle) in cases.items():
            with self.subTest(name):
                reports = self.check(files)
                self.assertEqual(len(reports), 1, reports)
                self.assertIn(f"includes form a cycle: {cycle}", reports[0])

    def test_an_unknown_folder_a_stray_file_and_a_missing_header_are_reported(self):
        cases = [
            ({"IO/reader.cpp": '#include "core/arrays.h"\n', "IO/reader.h": ""},
             "src/IO/reader.cpp:1: the folder src/IO/"),
            ({"helpers.cpp": '#include "core/arrays.h"\n'},
             "src/helpers.cpp:1: a file directly in src/"),
            ({"graph/graph.cpp": '#include "graph/graph.h"\n#include "IO/gone.h"\n'},
             'src/graph/graph.cpp:2: includes "IO/gone.h", which is no file of src/'),
            # A comment may name a file of src/ (not one that is gone) and system headers.
            ({"core/a.h": "// See core/b.h and <windows.h>.\n// As IO/reader.h did.\n",
              "core/b.h": ""},
             "src/core/a.h:2: a comment names IO/reader.h, which is no file"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                reports = self.check(files)
                self.assertEqual(len(reports), 1, reports)
                self.assertTrue(reports[0].startswith(expected), reports[0])

    def test_the_program_exits_with_1_on_a_report_and_0_without(self):
        for extra, status in (({}, 0), ({"core/geometry.cpp": '#include "log/log.h"\n'}, 1)):
            with self.subTest(status=status), tempfile.TemporaryDirectory() as src:
                write_tree(src, {**CLEAN, **extra})
                run = subprocess.run([sys.executable, SCRIPT, src], capture_output=True,
                                     text=True)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertEqual(bool(run.stdout.startswith("src/core/geometry.cpp:1:")),
                                 status == 1, run.stdout)


if __name__ == "__main__":
    unittest.main()
