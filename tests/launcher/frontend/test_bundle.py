"""The installed bundle: `cmake --install` of this build lays it out, the launcher started from
another folder runs main.py inside it, and the installed front end draws a result folder."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from support import SINGLE, png_size

BUILD = os.environ.get("KAVRO_BUILD_DIR")
CMAKE = os.environ.get("KAVRO_CMAKE", "cmake")

BUNDLE_FILES = ["kavro", "setup", "main.py", "requirements.txt", "core/kavro-engine",
                "core/kavro-import", "core/kavro-export",
                "kavro_frontend/__init__.py", "kavro_frontend/app.py",
                "kavro_frontend/engine.py", "kavro_frontend/render.py",
                "kavro_frontend/results.py"]


class Bundle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise AssertionError("KAVRO_BUILD_DIR must name the build folder (ctest sets it)")
        cls.folder = tempfile.TemporaryDirectory(prefix="kavro bundle ")
        cls.prefix = Path(cls.folder.name) / "installed kavro"
        done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(cls.prefix)],
                              capture_output=True, text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError(f"cmake --install failed:\n{done.stdout}{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_layout(self):
        for name in BUNDLE_FILES:
            with self.subTest(name):
                self.assertTrue((self.prefix / name).is_file())
        for name in ["kavro", "setup", "core/kavro-engine", "core/kavro-import",
                     "core/kavro-export"]:
            with self.subTest(executable=name):
                self.assertTrue(os.access(self.prefix / name, os.X_OK))

    def test_installed_engine_answers(self):
        done = subprocess.run([str(self.prefix / "core" / "kavro-engine"), "--help"],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertIn("KAVRO command line parameter options", done.stdout)

    def test_launcher_from_another_folder_starts_the_bundles_front_end(self):
        with tempfile.TemporaryDirectory() as work:
            work = Path(work)
            fakes = work / "bin"
            fakes.mkdir()
            log = work / "calls.log"
            # A python3 that records where it runs and checks that main.py is there.
            (fakes / "python3").write_text(
                "#!/bin/sh\n"
                f"printf '%s in %s; main.py %s\\n' \"$*\" \"$(pwd -P)\" "
                f"\"$([ -f main.py ] && echo found || echo missing)\" >> '{log}'\n")
            (fakes / "python3").chmod(0o755)
            elsewhere = work / "elsewhere"
            elsewhere.mkdir()
            env = dict(os.environ, PATH=f"{fakes}:{os.environ['PATH']}")
            done = subprocess.run([str(self.prefix / "kavro")], cwd=elsewhere, env=env,
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertEqual(log.read_text().splitlines(),
                             [f"--version in {elsewhere.resolve()}; main.py missing",
                              f"main.py in {self.prefix.resolve()}; main.py found"])

    def test_installed_front_end_renders(self):
        with tempfile.TemporaryDirectory() as work:
            out = Path(work) / "single.png"
            done = subprocess.run([sys.executable, str(self.prefix / "main.py"), "--render",
                                   str(SINGLE), str(out), "--size", "320x240"], cwd=work,
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(png_size(out), (320, 240))


if __name__ == "__main__":
    unittest.main()
