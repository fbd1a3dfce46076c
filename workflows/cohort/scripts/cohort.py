#!/usr/bin/env python3
"""The sample sheet and the per-case stages of a KAVRO cohort.

The Snakefile one folder up reads the sheet with read_sheet() and runs every stage of a case
as its own job through this program's command line:

    cohort.py prepare --case JSON --results DIR --record FILE --log FILE [--importer PATH]
    cohort.py engine  --case JSON --results DIR --prepared FILE --record FILE --log FILE
                      --engine PATH --threads N [--timeout S] [--max-memory MB]
    cohort.py export  --case JSON --results DIR --engine-record FILE --record FILE --log FILE
                      --exporter PATH
    cohort.py tables  --sheet FILE --results DIR --findings FILE --failures FILE
    cohort.py outcome --findings FILE --failures FILE --record FILE

Programs run from argument lists, never through a shell, so no text of the sheet is ever read
as a command. A stage whose program fails still ends with status 0: it writes a record with
the status "failed", the program's exit status and its [ERROR] line, and the stages after it
record "skipped". The tables stage reads every record, writes cohort_findings.csv and
cohort_failures.csv, and then moves each failed record aside (STAGE.failed-ATTEMPT.json), so
that the next run of the workflow finds it missing and runs that stage again. The outcome
stage comes last: it ends with status 1 when the failure table lists anything (a failed case
or a refused row), so that the workflow as a whole reports the failure, and otherwise writes
its record (RESULTS/status/cohort.json). Every finding in the tables comes from the case's
output/summary.json, read by the front end's reader (kavro_frontend/summary.py): the tables
derive no cycle length or top source of their own.

The engine run of a case is stopped after a timeout, 3600 s unless the sheet's column timeout
(for its row) or --config timeout (for every row) says otherwise, 0 or none for no timeout;
`cohort.py engine` takes it as --timeout (default 3600). A stopped run is recorded with the
status "timeout" and the error "stopped after N s".

Everything a case writes lies under RESULTS/cases/<case>/ (the case folder the engine and the
front end read: input/ and output/), RESULTS/status/<case>/ (the records) and
RESULTS/logs/<case>/ (what the programs printed).

The prepare stage copies only regular files and folders (links followed) and refuses a case
folder that holds anything else (a named pipe, a device, a socket, a link to nothing), naming
it, without opening it. A case folder under the results is the workflow's when it holds the
record .kavro-cohort.json of what the workflow wrote into its input/: the next prepare deletes
those files and empties output/ (what the engine and kavro-export wrote). It deletes nothing,
and fails, when input/ holds a file the record does not list, or when the folder is not empty
and holds no record (unless RESULTS/status/<case>/ shows that an earlier version of the
workflow laid it out). A row whose case folder (or export file) is its folder under the
results, or one of the two lies inside the other, is refused.
"""

import argparse
import csv
import hashlib
import io
import json
import math
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import uuid
from dataclasses import asdict, dataclass
from pathlib import Path

COLUMNS = ("case", "folder", "mesh", "points", "period", "mode", "options", "lat_offset",
           "timeout")
CASE_NAME = re.compile(r"[A-Za-z0-9._-]+")
MODES = {"0": 0, "none": 0, "1": 1, "carto": 1, "2": 2, "rhythmia": 2}
STAGES = ("prepare", "engine", "export")
DEFAULT_TIMEOUT = 3600  # seconds of an engine run; the sheet's column or --config timeout
# The record of what the workflow laid out in a case folder under the results (see prepare).
CASE_RECORD = ".kavro-cohort.json"

FINDINGS_COLUMNS = ("case", "time", "status", "failed_stage", "period", "mode", "options",
                    "loops", "focal_points", "top_kind", "top_x", "top_y", "top_z", "top_score",
                    "top_from", "loop_cycle_ms", "answer", "engine_seconds", "threads",
                    "engine_top_source", "warnings")
FAILURES_COLUMNS = ("case", "stage", "status", "error", "log")


class SheetError(Exception):
    """The sheet as a whole cannot be read, so no case can be taken from it."""


class StageError(Exception):
    """A stage cannot go on for this case; the message goes into its record."""


class ReaderMissing(Exception):
    """The front end's reader of summary.json, from which the tables take every finding, cannot
    be found or imported."""


_READER = []


def reader_folders(start=None):
    """The folders that may hold the front end's package kavro_frontend, for this file at
    ROOT/workflows/cohort/scripts/: ROOT/frontend in the source tree, ROOT in the installed
    bundle (whose top holds kavro_frontend/)."""
    root = Path(start or __file__).resolve().parents[3]
    return [root / "frontend", root]


def summary_reader(start=None):
    """The module kavro_frontend.summary that travels with this workflow (else one Python can
    import already). Raises ReaderMissing, naming where it looked."""
    if _READER and start is None:
        return _READER[0]
    folders = reader_folders(start)
    found = next((f for f in folders if (f / "kavro_frontend" / "summary.py").is_file()), None)
    if found is not None and str(found) not in sys.path:
        sys.path.insert(0, str(found))
    try:
        import kavro_frontend.summary as reader
    except ImportError as error:
        looked = found or " and ".join(str(f / "kavro_frontend") for f in folders)
        raise ReaderMissing(
            "The cohort tables read every finding from each case's output/summary.json through "
            f"the front end's reader kavro_frontend/summary.py, which cannot be imported "
            f"({error}; looked in {looked} and on the Python path): run the workflow from the "
            "KAVRO source tree or an installed bundle that holds kavro_frontend/") from None
    if found is not None and Path(reader.__file__).resolve().parent.parent != found.resolve():
        raise ReaderMissing(f"kavro_frontend was already imported from {reader.__file__}, not "
                            f"from {found} beside this workflow")
    if start is None:
        _READER.append(reader)
    return reader


# --- The sample sheet ----------------------------------------------------------------------


@dataclass(frozen=True)
class Case:
    """One row of the sheet, checked, with its paths made absolute."""

    name: str
    line: int
    folder: str = ""
    mesh: str = ""
    points: str = ""
    period: int | None = None
    mode: int | None = None
    options: tuple = ()
    options_text: str = ""
    lat_offset: str = ""
    timeout: int | None = None  # seconds; None: the workflow's, 0: none

    @property
    def imported(self):
        return bool(self.mesh)

    # What each stage reads of a case: the job of a stage is run again when these change.
    STAGE_FIELDS = {"prepare": ("name", "folder", "mesh", "points", "lat_offset"),
                    "engine": ("name", "period", "mode", "options"),
                    "export": ("name",)}

    def to_json(self, stage):
        """The fields of the case that `stage` reads, as JSON."""
        fields = asdict(self)
        return json.dumps({key: fields[key] for key in self.STAGE_FIELDS[stage]},
                          sort_keys=True)

    @classmethod
    def from_json(cls, text):
        fields = json.loads(text)
        fields["options"] = tuple(fields.get("options", ()))
        return cls(line=0, **fields)

    def source_paths(self):
        """The case folder, or the export's two files, with links resolved."""
        return [Path(self.folder)] if self.folder else [Path(self.mesh), Path(self.points)]

    def sources(self):
        """The files the case is made from: the export, or every file of the folder's input/
        and its command.txt."""
        if self.imported:
            return [self.mesh, self.points]
        folder = Path(self.folder)
        files = sorted(str(p) for p in (folder / "input").rglob("*") if p.is_file())
        if (folder / "command.txt").is_file():
            files.append(str(folder / "command.txt"))
        return files

    def engine_options(self):
        """The options the sheet adds after the case's own: cycle length, mapping system, then
        the extra options (the engine keeps the last value of an option given twice)."""
        options = []
        if self.period is not None:
            options += ["--period", str(self.period)]
        if self.mode is not None:
            options += ["--mode", str(self.mode)]
        return options + list(self.options)


@dataclass(frozen=True)
class Refusal:
    """A row that was not taken, and why."""

    case: str
    line: int
    reason: str


def parse_timeout(value):
    """Seconds of a timeout: a whole number, 0 or "none" for none. Raises ValueError."""
    text = str(value).strip().lower()
    if text == "none":
        return 0
    if not text.isdigit():
        raise ValueError(f"the timeout {value!r} is not a whole number of seconds "
                         "(0 or none: no timeout)")
    return int(text)


def plain_name(name):
    return bool(CASE_NAME.fullmatch(name)) and set(name) != {"."}


def names_root(token):
    """True for an option that would move the case folder: --root, --root=..., -r, -rX."""
    return token in ("--root", "-r") or token.startswith("--root=") or (
        token.startswith("-r") and not token.startswith("--"))


def _check_row(values, line, base):
    """The Case of one row (a dict of stripped texts), or the reason it is refused."""
    name = values.get("case", "")
    if not plain_name(name):
        return f"the case name {name!r} is not a plain name (letters, digits, '-', '_', '.')"
    folder, mesh, points = (values.get(k, "") for k in ("folder", "mesh", "points"))
    if folder and (mesh or points):
        return "give either a case folder or a mesh and a points file, not both"
    if not folder and not (mesh and points):
        return "give a case folder, or a mesh and a points file to import"
    fields = {"name": name, "line": line}
    if folder:
        path = (base / folder).resolve()
        if not (path / "input").is_dir():
            return f"the case folder {path} has no input/ folder"
        fields["folder"] = str(path)
        if values.get("lat_offset", ""):
            return "lat_offset applies only to an export to import (mesh and points)"
    else:
        for key, text in (("mesh", mesh), ("points", points)):
            path = (base / text).resolve()
            if not path.is_file():
                return f"the {key} file {path} does not exist"
            fields[key] = str(path)
        offset = values.get("lat_offset", "").lower() or "auto"
        if offset != "none":
            if offset != "auto":
                try:
                    if not math.isfinite(float(offset)):
                        raise ValueError
                except ValueError:
                    return f"lat_offset {offset!r} is not auto, none or a number of ms"
            fields["lat_offset"] = offset
    period = values.get("period", "")
    if period:
        try:
            fields["period"] = int(period)
        except ValueError:
            return f"the cycle length {period!r} is not a whole number of ms"
    mode = values.get("mode", "").lower()
    if mode:
        if mode not in MODES:
            return f"the mapping system {mode!r} is not one of 0 (none), 1 (CARTO), 2 (RHYTHMIA)"
        fields["mode"] = MODES[mode]
    elif mesh:
        fields["mode"] = MODES["carto"]  # kavro-import reads CARTO exports
    text = values.get("options", "")
    try:
        options = tuple(shlex.split(text))
    except ValueError as error:
        return f"the options {text!r} cannot be split into words ({error})"
    for token in options:
        if names_root(token):
            return f"the option {token!r} is not allowed: every case runs in its own folder"
    fields["options"] = options
    fields["options_text"] = text
    if values.get("timeout", ""):
        try:
            fields["timeout"] = parse_timeout(values["timeout"])
        except ValueError as error:
            return str(error)
    return Case(**fields)


def overlap(what, source, target, whose):
    """Why the source `source` (a case folder or an export file, named by `what`) cannot be
    copied into `target`, the case folder the workflow lays out for `whose`: the one is the
    other or lies inside it. None when they lie apart. Both paths are resolved first."""
    source, target = Path(source).resolve(), Path(target).resolve()
    if source == target:
        relation = "is the folder"
    elif target in source.parents:
        relation = f"lies inside {target}, the folder"
    elif source in target.parents:
        relation = f"holds {target}, the folder"
    else:
        return None
    return (f"the {what} {source} {relation} the workflow lays out for {whose}: the workflow "
            "would delete and write into what it copies the case from; give a results folder "
            "apart from the case folders")


def case_overlap(case, target, whose="this case"):
    """The first overlap() of the case's sources with `target`, or None."""
    named = ([("case folder", case.folder)] if case.folder else
             [("mesh file", case.mesh), ("points file", case.points)])
    return next((reason for what, path in named
                 if (reason := overlap(what, path, target, whose))), None)


def read_sheet(path, results=None):
    """Reads the sample sheet: (the cases by name in sheet order, the refused rows in sheet
    order, the columns that are not known). Paths in the sheet are taken relative to the
    sheet's folder. With the results folder given, a row is also refused when its case folder
    (or export file) and the folder that the workflow lays out for it under the results are one
    or lie one inside the other, or when it lies inside the folder of another case of the sheet.
    Raises SheetError when the sheet cannot be read or has no "case" column."""
    path = Path(path)
    try:
        text = path.read_text(encoding="utf-8-sig")
    except (OSError, UnicodeDecodeError) as error:
        raise SheetError(f"Cannot read the sample sheet {path}: {error}") from None
    reader = csv.reader(io.StringIO(text), skipinitialspace=True)
    rows = [(reader.line_num, row) for row in reader
            if any(cell.strip() for cell in row) and not row[0].lstrip().startswith("#")]
    if not rows:
        raise SheetError(f"The sample sheet {path} has no header row")
    header = [cell.strip().lower() for cell in rows[0][1]]
    if "case" not in header:
        raise SheetError(f"The sample sheet {path} has no column 'case' (columns: "
                         f"{', '.join(header)}; known: {', '.join(COLUMNS)})")
    unknown = [name for name in header if name not in COLUMNS]
    base = path.resolve().parent
    cases, refused = {}, []
    for number, row in rows[1:]:
        if len(row) > len(header):
            name = row[header.index("case")].strip() if header.index("case") < len(row) else ""
            refused.append(Refusal(name, number, f"{len(row)} fields for {len(header)} columns "
                                                 "(quote a field that holds a comma)"))
            continue
        values = {key: cell.strip() for key, cell in zip(header, row)}
        checked = _check_row(values, number, base)
        name = values.get("case", "")
        if isinstance(checked, str):
            refused.append(Refusal(name, number, checked))
        elif name in cases:
            refused.append(Refusal(name, number, f"the case name {name!r} is already used on "
                                                 f"line {cases[name].line}"))
        else:
            cases[name] = checked
    if results is not None:
        cases = _apart(cases, refused, results)
    refused.sort(key=lambda refusal: refusal.line)
    return cases, refused, unknown


def _apart(cases, refused, results):
    """The cases whose sources lie apart from their own folder under the results and from the
    folders of the other cases; the others go into `refused`."""
    targets = {name: case_root(Path(results).resolve(), name).resolve() for name in cases}
    kept = {}
    for name, case in cases.items():
        reason = case_overlap(case, targets[name])
        if reason:
            refused.append(Refusal(name, case.line, reason))
        else:
            kept[name] = case
    # A source inside another case's folder would be read while that case's prepare rewrites
    # it: only the sources' own folders and their parents need looking up.
    owners = {targets[name]: name for name in kept}
    apart = {}
    for name, case in kept.items():
        reason = None
        for source in case.source_paths():
            source = source.resolve()
            owner = next((owners[p] for p in (source, *source.parents)
                          if p in owners and owners[p] != name), None)
            if owner:
                reason = case_overlap(case, targets[owner], f"the case {owner!r} of this sheet")
                break
        if reason:
            refused.append(Refusal(name, case.line, reason))
        else:
            apart[name] = case
    return apart


# --- Running a stage ------------------------------------------------------------------------


def case_root(results, name):
    return Path(results) / "cases" / name


def inside(results, path):
    """`path` with links resolved, refused unless it lies inside the results folder."""
    base = Path(results).resolve()
    target = Path(path).resolve()
    if target != base and base not in target.parents:
        raise StageError(f"{path} lies outside the results folder {base}")
    return target


def replace_file(path, text):
    """Writes `text` to `path` through a temporary file beside it, so that a reader finds the
    old file or the new one, never a part."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=path.name + ".tmp-")
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as stream:
            stream.write(text)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def write_json(path, value):
    replace_file(path, json.dumps(value, indent=2) + "\n")


def read_record(path):
    try:
        return json.loads(Path(path).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None


def changed_after_run(path, listed, record):
    """Why the file `path` is not the one the run record `record` lists as `listed` (its entry
    in "files": the bytes, lines and, from the engine's SHA-256 records on, sha256 it was
    written with), or None when it is. Only what the entry gives is checked."""
    data = Path(path).read_bytes()
    found = {"bytes": len(data), "lines": data.count(b"\n")}
    if any(key in listed and listed[key] != found[key] for key in found):
        def size(of):
            return " and ".join(f"{of.get(k)} {k[:-1] if of.get(k) == 1 else k}" for k in found)
        return (f"{path} has {size(found)} where the run record {record} gives {size(listed)}: "
                "it was changed after the run")
    if "sha256" in listed and hashlib.sha256(data).hexdigest() != listed["sha256"]:
        return (f"{path} was changed after the run: its SHA-256 differs from the run record "
                f"{record}")
    return None


def error_line(text):
    """The first [ERROR] message of a program's console text, from the tag to the line end."""
    for line in text.replace("\r", "\n").splitlines():
        at = line.find("[ERROR]")
        if at >= 0:
            return line[at:].strip()
    return ""


@dataclass
class Finished:
    status: int | str  # the exit status, or "timeout"
    seconds: float
    output: str  # standard output and standard error, as logged
    error: str  # the [ERROR] line, else the first line of standard error


def run_program(argv, log, *, env=None, timeout=None):
    """Runs `argv`, appending its standard output and then its standard error to `log`."""
    log = Path(log)
    log.parent.mkdir(parents=True, exist_ok=True)
    with open(log, "a", encoding="utf-8") as stream:
        stream.write("$ " + shlex.join(argv) + "\n")
    start = time.monotonic()
    try:
        with open(log, "ab") as stream:
            done = subprocess.run(argv, stdout=stream, stderr=subprocess.PIPE, env=env,
                                  timeout=timeout or None, check=False)
        status, stderr = done.returncode, done.stderr
    except subprocess.TimeoutExpired as expired:
        status, stderr = "timeout", expired.stderr or b""
    except OSError as error:
        raise StageError(f"Cannot run {argv[0]}: {error.strerror}") from None
    seconds = time.monotonic() - start
    with open(log, "ab") as stream:
        stream.write(stderr)
    text = log.read_text(encoding="utf-8", errors="replace")
    error = error_line(text)
    if not error:
        first = stderr.decode("utf-8", "replace").strip().splitlines()
        error = first[0] if first else ""
    if status == "timeout":
        # Whatever the program printed before it was stopped is not why it failed.
        error = f"stopped after {timeout:g} s"
        with open(log, "a", encoding="utf-8") as stream:
            stream.write(f"\n[ERROR] {argv[0]} {error}\n")
    return Finished(status, seconds, text, error)


def fresh_folder(results, path):
    """Empties the folder `path` inside the results folder, or creates it."""
    path = inside(results, path)
    if path.is_symlink() or path.is_file():
        path.unlink()
    elif path.exists():
        shutil.rmtree(path)
    path.mkdir(parents=True)
    return path


# --- What a case folder under the results holds -------------------------------------------


def special_kind(mode):
    """What a file of stat mode `mode` is, when it is neither a regular file nor a folder."""
    for test, kind in ((stat.S_ISFIFO, "a named pipe (FIFO)"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                       (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return kind
    return "neither a regular file nor a folder"


def source_entries(folder):
    """The folders and regular files under `folder` as (relative path, is a folder), parents
    first, links followed. Raises StageError naming every entry that is anything else, or a
    folder that leads back to one above it; nothing is opened but folders."""
    entries, refused = [], []

    def visit(path, prefix, above):
        with os.scandir(path) as listing:
            children = sorted(listing, key=lambda entry: entry.name)
        for entry in children:
            relative = prefix + entry.name
            try:
                mode = os.stat(entry.path).st_mode  # follows a link, opens nothing
            except OSError as error:
                why = "a link to nothing" if entry.is_symlink() else error.strerror
                refused.append(f"{entry.path} ({why})")
                continue
            if stat.S_ISDIR(mode):
                real = os.path.realpath(entry.path)
                if real in above:
                    refused.append(f"{entry.path} (a link to the folder {real} above it)")
                    continue
                entries.append((relative, True))
                visit(entry.path, relative + "/", above | {real})
            elif stat.S_ISREG(mode):
                entries.append((relative, False))
            else:
                refused.append(f"{entry.path} ({special_kind(mode)})")

    visit(folder, "", {os.path.realpath(folder)})
    if refused:
        raise StageError(f"{folder} holds what is neither a regular file nor a folder: "
                         f"{'; '.join(refused)}. The workflow copies only regular files and "
                         "folders and opens nothing else: remove these from the case folder")
    return entries


def case_record_path(root):
    return Path(root) / CASE_RECORD


def written_input(results, name, root):
    """What of ROOT/input the workflow wrote for the case `name`: a set of paths relative to
    input/, or None for everything in it. None when the case folder's record says that a copy
    or an import into input/ began and did not finish, and for a case folder without a record
    that an earlier version of the workflow laid out (its records lie in RESULTS/status/<case>/);
    an empty set for a case folder that does not exist yet or is empty. Raises StageError for a
    case folder the workflow did not lay out."""
    root = Path(root)
    path = case_record_path(root)
    if os.path.lexists(path):
        record = read_record(path) if path.is_file() and not path.is_symlink() else None
        if not isinstance(record, dict) or not isinstance(record.get("input"), list):
            raise StageError(f"{path}, the record of what the workflow wrote into {root}, "
                             "cannot be read: nothing was deleted; delete the case folder "
                             "and run the workflow again")
        return set(record["input"]) if record.get("complete") else None
    if not os.path.lexists(root) or (root.is_dir() and not any(root.iterdir())):
        return set()
    if any((Path(results) / "status" / name).glob("*.json")):
        return None
    raise StageError(f"{root} exists, and the workflow did not lay it out (it holds no "
                     f"{CASE_RECORD}): nothing in it was deleted; move it out of the results "
                     "folder, or give another results folder")


def write_case_record(root, case, entries):
    """Records in the case folder what input/ holds: `entries` (relative paths), or, with None,
    that the workflow is writing into it."""
    write_json(case_record_path(root), {
        "written_by": "the KAVRO cohort workflow (workflows/cohort): its prepare deletes the "
                      "files of input/ listed here and empties output/ before it lays out "
                      "this case folder again",
        "case": case.name, "source": case.folder or [case.mesh, case.points],
        "complete": entries is not None, "input": sorted(entries or [])})


def clear_input(root, written):
    """Deletes from ROOT/input what the workflow wrote (`written`, as written_input() gives
    it). Raises StageError, deleting nothing, when input/ holds anything else."""
    folder = Path(root) / "input"
    if not os.path.lexists(folder):
        return
    if folder.is_symlink() or not folder.is_dir():
        if written is None:
            folder.unlink()
            return
        raise StageError(f"{folder} is not a folder that the workflow wrote: nothing was "
                         "deleted; move it out of the results folder")
    found = []  # children before their folder
    for top, folders, files in os.walk(folder, topdown=False):
        for name in files + folders:
            path = Path(top) / name
            found.append((path.relative_to(folder).as_posix(), path))
    if written is not None:
        foreign = sorted(relative for relative, _ in found if relative not in written)
        if foreign:
            shown = ", ".join(foreign[:5]) + (f" and {len(foreign) - 5} more"
                                              if len(foreign) > 5 else "")
            raise StageError(f"{folder} holds what the workflow did not write ({shown}): "
                             "nothing was deleted; move it out of the results folder")
    for _, path in found:
        if path.is_dir() and not path.is_symlink():
            path.rmdir()
        else:
            path.unlink()
    folder.rmdir()


def input_entries(root):
    """Every file and folder under ROOT/input, relative to it."""
    folder = Path(root) / "input"
    return [(Path(top) / name).relative_to(folder).as_posix()
            for top, folders, files in os.walk(folder) for name in folders + files]


def copy_entries(source, target, entries):
    """Copies `entries` (source_entries() of `source`) into the folder `target`."""
    target.mkdir(parents=True, exist_ok=True)
    for relative, is_folder in entries:
        if is_folder:
            (target / relative).mkdir()
        else:
            shutil.copy2(source / relative, target / relative)


def failed(stage, status, error, log):
    return {"stage": stage, "status": "failed", "exit_status": status, "error": error,
            "log": str(log), "attempt": uuid.uuid4().hex}


def set_aside(results, cases):
    """The failed records that the tables job set aside, for the cases of the sheet."""
    return sorted(str(path) for name in cases for stage in STAGES
                  for path in (Path(results) / "status" / name).glob(f"{stage}.failed-*.json"))


def mesh_count(folder):
    """N of the only input/LAT_mesh_pN.txt, or None."""
    counts = [int(m.group(1)) for p in Path(folder).glob("LAT_mesh_p*.txt")
              if (m := re.fullmatch(r"LAT_mesh_p(\d+)\.txt", p.name))]
    return counts[0] if len(counts) == 1 else None


def folder_options(folder, copied):
    """The engine options of a case folder: its command.txt (one option or value a line), or
    --aop and --latfile read off its input/: the map is the one file besides the mesh and the
    triangles, and the point count is N of LAT_mesh_pN.txt, else the map's lines."""
    command = Path(folder) / "command.txt"
    if command.is_file():
        return [line.strip() for line in command.read_text(encoding="utf-8").splitlines()
                if line.strip()]
    maps = sorted(p.name for p in copied.iterdir() if p.is_file()
                  and not re.fullmatch(r"LAT_mesh_p\d+\.txt", p.name)
                  and p.name != "mesh_triangles.txt")
    if len(maps) != 1:
        raise StageError(f"{folder} has no command.txt and input/ holds {len(maps)} map files "
                         f"({', '.join(maps) or 'none'}): give --aop and --latfile in options")
    count = mesh_count(copied)
    if count is None:
        with open(copied / maps[0], encoding="utf-8", errors="replace") as stream:
            count = sum(1 for line in stream if line.strip())
    return ["--aop", str(count), "--latfile", maps[0]]


def prepare(case, results, record, log, importer):
    """Lays out the case folder RESULTS/cases/<case>: imports the export, or copies the case
    folder's input/. Records the engine options that belong to the case. Deletes nothing of a
    source, and of the case folder only what the workflow wrote there."""
    stage = "import" if case.imported else "prepare"
    Path(log).unlink(missing_ok=True)
    try:
        root = inside(results, case_root(results, case.name))
        reason = case_overlap(case, root)
        if reason:
            raise StageError(reason)
        if not case.imported:
            source = Path(case.folder)
            entries = source_entries(source / "input")
            command = source / "command.txt"
            if os.path.lexists(command) and not command.is_file():
                raise StageError(f"{command} is not a regular file: the workflow reads the "
                                 "engine options only from a regular command.txt")
        clear_input(root, written_input(results, case.name, root))
        fresh_folder(results, root / "output")
        write_case_record(root, case, None)
        if case.imported:
            argv = [importer, "--mesh", case.mesh, "--points", case.points, "--out", str(root)]
            if case.lat_offset:
                argv += ["--lat-offset", case.lat_offset]
            done = run_program(argv, log)
            if done.status != 0:
                return write_json(record, failed(stage, done.status, done.error, log))
            count = mesh_count(root / "input")
            if count is None:
                raise StageError(f"kavro-import wrote no single mesh file into {root}/input")
            options = ["--aop", str(count), "--latfile", "map.txt"]
        else:
            copy_entries(source / "input", root / "input", entries)
            options = folder_options(case.folder, root / "input")
        write_case_record(root, case, input_entries(root))
    except (OSError, StageError) as error:
        return write_json(record, failed(stage, "error", str(error), log))
    write_json(record, {"stage": stage, "status": "complete", "options": options})


def run_engine(case, results, prepared, record, log, engine, threads, timeout, max_memory):
    """Runs the engine on the case folder with --threads threads and records what it
    reported."""
    before = read_record(prepared)
    if not before or before.get("status") != "complete":
        return write_json(record, {"stage": "engine", "status": "skipped"})
    Path(log).unlink(missing_ok=True)
    try:
        root = inside(results, case_root(results, case.name))
        written_input(results, case.name, root)  # the case folder is the workflow's
        fresh_folder(results, root / "output")
        memory = ["--max-memory", str(max_memory)] if max_memory else []
        # The case's own options first, the sheet's after them, the case folder last.
        argv = [engine, *before["options"], "--threads", str(threads), *memory,
                *case.engine_options(), "--root", str(root)]
        done = run_program(argv, log, timeout=timeout)
    except (OSError, StageError) as error:
        return write_json(record, failed("engine", "error", str(error), log))
    if done.status == "timeout":
        done.error += (" (the engine's timeout: the sheet's column timeout, else --config "
                       f"timeout, default {DEFAULT_TIMEOUT} s; 0 or none for no timeout)")
    run = read_record(root / "output" / "run.json")
    if done.status == 0 and not (run and run.get("status") == "complete"):
        done.status = "incomplete"
        done.error = done.error or "the engine ended without a complete run record (run.json)"
    if done.status != 0:
        return write_json(record, failed("engine", done.status, done.error, log) |
                          {"seconds": round(done.seconds, 3), "threads": threads})
    write_json(record, {"stage": "engine", "status": "complete", "exit_status": 0,
                        "seconds": round(done.seconds, 3), "threads": threads,
                        "top_sources": console_top_sources(done.output)})


def export_offers_html(exporter):
    """Whether this build's kavro-export has --html (its help page names it)."""
    try:
        done = subprocess.run([exporter, "--help"], capture_output=True, text=True,
                              timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return re.search(r"--html\b", done.stdout + done.stderr) is not None


def export(case, results, engine_record, record, log, exporter):
    """VTK files of the results, and the HTML report where kavro-export offers one."""
    before = read_record(engine_record)
    if not before or before.get("status") != "complete":
        return write_json(record, {"stage": "export", "status": "skipped"})
    Path(log).unlink(missing_ok=True)
    formats = []
    try:
        root = str(inside(results, case_root(results, case.name)))
        runs = [("vtk", [exporter, root])]
        if export_offers_html(exporter):
            runs.append(("html", [exporter, root, "--html"]))
        for kind, argv in runs:
            done = run_program(argv, log)
            if done.status != 0:
                return write_json(record, failed("export", done.status, done.error, log) |
                                  {"formats": formats})
            formats.append(kind)
    except (OSError, StageError) as error:
        return write_json(record, failed("export", "error", str(error), log))
    write_json(record, {"stage": "export", "status": "complete", "formats": formats})


# --- The findings ---------------------------------------------------------------------------


def status_path(results, name, stage):
    return Path(results) / "status" / name / f"{stage}.json"


def log_path(results, name, stage):
    return Path(results) / "logs" / name / f"{stage}.log"


def _text(value):
    """A number as the engine wrote it (its digits, no more and no fewer), "" for None."""
    if value is None:
        return ""
    if isinstance(value, float):
        return f"{value:.15g}"
    return str(value)


NO_FIELDS = ("no ranked sources: the fields stage did not run for this time (--fields 0, or a "
             "time series without --fields 1)")


def time_row(found, schema):
    """The findings columns of one analysed time (a TimeFindings of the summary reader)."""
    row = {"time": found.time, "loops": len(found.loops),
           "focal_points": len(found.focal_points), "answer": found.answer or ""}
    # Schema 1 holds no cycle of a loop: the column stays empty rather than "nan" per loop.
    if schema != 1:
        row["loop_cycle_ms"] = ";".join("nan" if loop.cycle_ms is None else _text(loop.cycle_ms)
                                        for loop in found.loops)
    warnings = []
    if not found.fields:
        warnings.append(NO_FIELDS)
    elif found.top_source is None:
        row |= {"top_kind": "none", "top_from": "summary.json"}
    else:
        top = found.top_source
        row |= {"top_kind": top.kind, "top_score": _text(top.score), "top_from": "summary.json"}
        for axis, value in zip("xyz", top.position):
            row[f"top_{axis}"] = _text(value)
    warnings += found.warnings
    return row, warnings


def case_findings(case, results):
    """The findings rows of a case whose engine run completed, one per analysed time, all taken
    from its output/summary.json through the front end's reader; and the notes about the case
    as a whole for the log. Raises StageError for a run without a readable summary.json."""
    reader = summary_reader()
    output = case_root(results, case.name) / "output"
    run = read_record(output / "run.json")
    if not run or run.get("status") != "complete":
        raise StageError(f"{output}/run.json is not the record of a complete run")
    listed = next((entry for entry in run.get("files", []) if entry.get("name") == "summary.json"),
                  None)
    if listed is None:
        version = run.get("version") or "of unknown version"
        raise StageError(
            f"{output} holds no summary.json: its run (kavro-engine {version}) predates it, and "
            "the tables take every finding from it; run the case again with a current engine "
            f"(delete {status_path(results, case.name, 'engine')} and run the workflow)")
    if changed := changed_after_run(output / "summary.json", listed, output / "run.json"):
        raise StageError(changed)
    try:
        summary = reader.read_summary(output / "summary.json")
    except reader.SummaryError as error:
        raise StageError(str(error)) from None
    notes = list(summary.warnings)
    rows = []
    for found in summary.times:
        row, warnings = time_row(found, summary.schema)
        row["period"] = _text(summary.settings.get("period"))
        row["mode"] = _text(summary.settings.get("mode"))
        row["warnings"] = "; ".join(summary.warnings + warnings)
        rows.append(row)
    unranked = sum(1 for found in summary.times if not found.fields)
    if unranked:
        notes.append(f"{unranked} of {len(summary.times)} analysed time(s) have {NO_FIELDS}")
    return rows, notes


def console_top_sources(text):
    """The engine's console lines "Top source: ..." by analysed time: a time series prefixes
    each with "Time <t>: "; a single map's line, without one, is under the key ""."""
    found = {}
    for line in text.replace("\r", "\n").splitlines():
        match = re.search(r"(?:Time (-?\d+): )?Top source: (.*)$", line)
        if match:
            found.setdefault(match.group(1) or "", match.group(2).strip())
    return found


def case_rows(case, results):
    """The findings rows of a case, its failure (or None) and notes about it for the log."""
    records = {stage: read_record(status_path(results, case.name, stage)) for stage in STAGES}
    base = {"case": case.name, "options": case.options_text,
            "period": _text(case.period), "mode": _text(case.mode)}
    failure = None
    for stage in STAGES:
        record = records[stage]
        if record is None:
            failure = {"stage": stage, "status": "missing",
                       "error": f"no record of the stage {stage} (was it run?)", "log": ""}
            break
        if record.get("status") == "failed":
            failure = {"stage": record.get("stage", stage), "status": record.get("exit_status"),
                       "error": record.get("error", ""), "log": record.get("log", "")}
            break
    engine = records["engine"] or {}
    rows, notes = [], []
    if engine.get("status") == "complete":
        try:
            rows, notes = case_findings(case, results)
        except (OSError, ValueError, StageError) as error:
            failure = failure or {"stage": "findings", "status": "error", "error": str(error),
                                  "log": ""}
            rows = []
    if not rows:
        rows = [{"time": ""}]
    # A record of an earlier version of this workflow holds only the first console line,
    # "top_source": that of a single map, not of every window of a time series.
    printed = engine.get("top_sources")
    if printed is None:
        printed = {"": engine.get("top_source", "")} if len(rows) == 1 else {}
    for row in rows:
        for key, value in base.items():
            row.setdefault(key, value)
        row["status"] = "failed" if failure else "complete"
        row["failed_stage"] = failure["stage"] if failure else ""
        if engine.get("status") == "complete":
            row["engine_seconds"] = engine.get("seconds", "")
            row["threads"] = engine.get("threads", "")
            row["engine_top_source"] = printed.get(str(row["time"]), printed.get("", ""))
    return rows, failure, notes


def write_csv(path, columns, rows):
    text = io.StringIO()
    writer = csv.DictWriter(text, fieldnames=columns, restval="", lineterminator="\n")
    writer.writeheader()
    writer.writerows(rows)
    replace_file(path, text.getvalue())


def tables(sheet, results, findings, failures):
    """Writes the findings and failures tables, then moves the failed records aside so that
    the next run of the workflow runs those stages again."""
    cases, refused, _ = read_sheet(sheet, results)
    finding_rows, failure_rows = [], []
    for case in cases.values():
        rows, failure, notes = case_rows(case, results)
        finding_rows += rows
        if failure:
            failure_rows.append({"case": case.name} | failure)
        for note in notes:
            print(f"[WARNING] Case {case.name}: {note}", file=sys.stderr)
    for refusal in refused:
        failure_rows.append({"case": refusal.case, "stage": "sheet", "status": "refused",
                             "error": f"line {refusal.line}: {refusal.reason}", "log": ""})
    write_csv(findings, FINDINGS_COLUMNS, finding_rows)
    write_csv(failures, FAILURES_COLUMNS, failure_rows)
    # A failed record goes aside under a name of its own attempt, and the tables job takes
    # the set-aside records as input: the next run finds the stage's record missing and a
    # new set of input files for the tables, so Snakemake runs the stage again and then the
    # tables. The newest set-aside record of a stage stays when the stage later completes.
    for case in cases.values():
        for stage in STAGES:
            path = status_path(results, case.name, stage)
            record = read_record(path)
            if record and record.get("status") == "failed":
                for older in path.parent.glob(f"{stage}.failed-*.json"):
                    older.unlink()
                os.replace(path, path.with_name(f"{stage}.failed-{record['attempt']}.json"))
    complete = sum(1 for case in cases.values()
                   if all((read_record(status_path(results, case.name, s)) or {}).get("status")
                          == "complete" for s in STAGES))
    return complete, len(cases), len(failure_rows), len(refused)


def outcome(findings, failures, record):
    """The end of the workflow: the failures of the cohort as a message for a non-zero exit
    status, or None after writing `record` when there is none."""
    with open(failures, encoding="utf-8", newline="") as stream:
        failed = list(csv.DictReader(stream))
    with open(findings, encoding="utf-8", newline="") as stream:
        cases = list(dict.fromkeys(row["case"] for row in csv.DictReader(stream)))
    if failed:
        listed = ", ".join(f"{row['case']} ({row['stage']})" for row in failed[:10])
        more = f" and {len(failed) - 10} more" if len(failed) > 10 else ""
        return (f"[ERROR] The cohort has {len(failed)} failure(s): {listed}{more}. Every "
                f"failure and its reason: {failures}; the findings of the other cases: "
                f"{findings}")
    write_json(record, {"status": "complete", "cases": len(cases), "findings": str(findings),
                        "failures": str(failures)})
    return None


# --- Command line ---------------------------------------------------------------------------


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--results", required=True)
    stage = argparse.ArgumentParser(add_help=False, parents=[common])
    stage.add_argument("--case", required=True, help="the case as JSON (Case.to_json)")
    stage.add_argument("--record", required=True)
    stage.add_argument("--log", required=True)
    step = commands.add_parser("prepare", parents=[stage])
    step.add_argument("--importer", default="kavro-import")
    step = commands.add_parser("engine", parents=[stage])
    step.add_argument("--prepared", required=True)
    step.add_argument("--engine", required=True)
    step.add_argument("--threads", type=int, default=1)
    step.add_argument("--timeout", type=float, default=DEFAULT_TIMEOUT,
                      help=f"seconds, 0 for none (default {DEFAULT_TIMEOUT})")
    step.add_argument("--max-memory", type=int, default=0)
    step = commands.add_parser("export", parents=[stage])
    step.add_argument("--engine-record", required=True)
    step.add_argument("--exporter", required=True)
    step = commands.add_parser("tables", parents=[common])
    step.add_argument("--sheet", required=True)
    step.add_argument("--findings", required=True)
    step.add_argument("--failures", required=True)
    step = commands.add_parser("outcome")
    step.add_argument("--findings", required=True)
    step.add_argument("--failures", required=True)
    step.add_argument("--record", required=True)
    args = parser.parse_args(argv)
    if args.command == "outcome":
        message = outcome(args.findings, args.failures, args.record)
        if message:
            sys.exit(message)
        print(f"Every case complete: {args.findings}")
        return
    if args.command == "tables":
        try:
            summary_reader()
            complete, cases, failures, refused = tables(args.sheet, args.results,
                                                        args.findings, args.failures)
        except (SheetError, ReaderMissing) as error:
            sys.exit(str(error))
        print(f"{complete} of {cases} cases complete, {failures} failure(s)"
              + (f" ({refused} row(s) of the sheet refused)" if refused else ""))
        print(f"Findings: {args.findings}")
        print(f"Failures: {args.failures}")
        return
    case = Case.from_json(args.case)
    if args.command == "prepare":
        prepare(case, args.results, args.record, args.log, args.importer)
    elif args.command == "engine":
        run_engine(case, args.results, args.prepared, args.record, args.log, args.engine,
                   max(1, args.threads), args.timeout, args.max_memory)
    else:
        export(case, args.results, args.engine_record, args.record, args.log, args.exporter)


if __name__ == "__main__":
    main()
