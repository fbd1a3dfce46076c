"""Running the engine: where it is, its command line, and its console output as it comes."""

from __future__ import annotations

import codecs
import os
import re
import shutil
import subprocess
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from . import case_files

ENGINE_NAME = "kavro-engine.exe" if os.name == "nt" else "kavro-engine"

# "[PROCESS] message value/max": the engine's progress line, ended by a carriage return.
_PROGRESS_TAG = "[PROCESS] "
_PROGRESS = re.compile(r"\[PROCESS\] (.*) (-?\d+)(?:/| of )(-?\d+)")

MAPPING_SYSTEMS = {0: "none", 1: "CARTO", 2: "RHYTHMIA"}


# Names the engine to run; the launcher sets it when it starts the window from a build folder.
ENGINE_VARIABLE = "KAVRO_ENGINE"


def find_engine(bundle_folder: str | Path) -> Path | None:
    """The engine named in KAVRO_ENGINE (None when that is not a file), else the one of the
    bundle (core/kavro-engine beside main.py), else the one on PATH."""
    named = os.environ.get(ENGINE_VARIABLE)
    if named:
        return Path(named) if Path(named).is_file() else None
    bundled = Path(bundle_folder) / "core" / ENGINE_NAME
    if bundled.is_file():
        return bundled
    found = shutil.which("kavro-engine")
    return Path(found) if found else None


def count_points(path: str | Path) -> int:
    """Number of points of an input file: its lines up to the last one that is not blank."""
    with open(path, "r", encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    while lines and not lines[-1].strip():
        lines.pop()
    return len(lines)


# The most threads the engine takes (--threads).
MAX_THREADS = 1024


@dataclass
class EngineOptions:
    """The engine settings the front end offers. A period of -1 runs the time-series analysis
    over the windows start, start + step, ..., end; any other period the single-map one."""
    root: str
    latfile: str
    aop: int
    period: int = -1
    mode: int = 0
    quick: bool = False
    focal: bool = True
    front: bool = False
    start: int = 0
    end: int = 0
    step: int = 1
    shift: float = 0.0
    # The threads the run may use; 0 leaves the engine's default (the machine's cores).
    threads: int = 0

    @property
    def series(self) -> bool:
        return self.period == -1

    def problems(self) -> list[str]:
        """What keeps these settings from making a run; empty when they can."""
        found = []
        if not self.root:
            found.append("Choose a root folder.")
        if not self.latfile:
            found.append("Choose the input file.")
        elif self.root and not (Path(self.root) / case_files.INPUT_FOLDER / self.latfile).is_file():
            folder = Path(self.root) / case_files.INPUT_FOLDER
            found.append(f"The input file {self.latfile} is not in {folder}.")
        if self.aop < 1:
            found.append("The amount of points must be at least 1.")
        if not 0 <= self.threads <= MAX_THREADS:
            found.append(f"The threads must be 0 (all cores) to {MAX_THREADS}.")
        if self.mode not in MAPPING_SYSTEMS:
            found.append("The mapping system must be 0 (none), 1 (CARTO) or 2 (RHYTHMIA).")
        if self.series:
            if self.step < 1:
                found.append("The time step must be at least 1.")
            if self.end < self.start:
                found.append("The time window ends before it starts.")
        elif self.period < 1:
            found.append("The cycle length must be at least 1 (or -1 for a time series).")
        return found


def engine_command(engine: str | Path, options: EngineOptions) -> list[str]:
    """The engine's command line for `options`."""
    command = [str(engine), "--root", options.root, "--latfile", options.latfile,
               "--aop", str(options.aop), "--period", str(options.period),
               "--mode", str(options.mode), "--focal", "1" if options.focal else "0"]
    if options.series:
        command += ["--front", "1" if options.front else "0", "--start", str(options.start),
                    "--end", str(options.end), "--step", str(options.step)]
    else:
        command += ["--quick", "1" if options.quick else "0", "--shift", repr(options.shift)]
    if options.threads > 0:
        command += ["--threads", str(options.threads)]
    return command


def prepare_root(root: str | Path) -> Path:
    """Makes sure ROOT/output exists (the engine makes it too; the window checks it first)."""
    output = Path(root) / case_files.OUTPUT_FOLDER
    output.mkdir(parents=True, exist_ok=True)
    return output


class ConsoleSplitter:
    """Cuts the engine's console stream into lines. A line ended by a line feed (or by a
    carriage return and a line feed) is a log line; one ended by a carriage return alone is a
    progress line, which the next one replaces. The engine's own progress lines ("[PROCESS]
    ...") are handed on at their carriage return, as they come, not when the next output
    arrives."""

    def __init__(self):
        self._pending = ""
        self._carriage_return = False
        self._progress_sent = False

    def feed(self, text: str) -> list[tuple[str, str]]:
        """The ("line" | "progress", text) events that `text` completes."""
        events = []
        for char in text:
            if self._progress_sent:
                self._progress_sent = False
                if char == "\n":
                    continue
            if self._carriage_return:
                self._carriage_return = False
                if char == "\n":
                    events.append(("line", self._take()))
                    continue
                events.append(("progress", self._take()))
            if char == "\r":
                if self._pending.startswith(_PROGRESS_TAG):
                    events.append(("progress", self._take()))
                    self._progress_sent = True
                else:
                    self._carriage_return = True
            elif char == "\n":
                events.append(("line", self._take()))
            else:
                self._pending += char
        return events

    def finish(self) -> list[tuple[str, str]]:
        """The events of what is left when the stream ends."""
        if self._carriage_return:
            self._carriage_return = False
            return [("progress", self._take())]
        return [("line", self._take())] if self._pending else []

    def _take(self) -> str:
        text, self._pending = self._pending, ""
        return text


def progress_fraction(line: str) -> float | None:
    """How far a progress line says the work is (0 to 1), or None for another line."""
    match = _PROGRESS.fullmatch(line)
    if not match:
        return None
    value, total = int(match.group(2)), int(match.group(3))
    if total <= 0:
        return None
    return min(max(value / total, 0.0), 1.0)


class EngineRun:
    """One run of the engine in the background. Every console line goes to `on_event` as
    ("line" | "progress", text), from the reading thread, as soon as it is complete; the run's
    exit status comes from `wait`."""

    def __init__(self, command: list[str], on_event: Callable[[str, str], None]):
        self.command = command
        self._on_event = on_event
        self._process: subprocess.Popen | None = None
        self._reader: threading.Thread | None = None

    def start(self) -> None:
        self._process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                         bufsize=0)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self) -> None:
        decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        splitter = ConsoleSplitter()
        stream = self._process.stdout
        # Unbuffered: each read returns what the engine has written so far.
        while chunk := stream.read(65536):
            for event in splitter.feed(decoder.decode(chunk)):
                self._on_event(*event)
        for event in splitter.feed(decoder.decode(b"", final=True)) + splitter.finish():
            self._on_event(*event)
        stream.close()

    def running(self) -> bool:
        return self._process is not None and self._process.poll() is None

    def wait(self) -> int:
        """Waits for the engine and for the last of its output; returns its exit status."""
        status = self._process.wait()
        self._reader.join()
        return status

    def stop(self) -> None:
        if self.running():
            self._process.terminate()
