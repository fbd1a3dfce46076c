"""Reading a finished output folder of the engine.

The engine leaves its results in ROOT/output/: its findings in summary.json (per analysed time t
the loops, the focal points and, from the fields stage, the ranked sources and the answer in
words), the result files of the searches per time (result_loops_t<t>.csv, result_focal_t<t>.csv),
the fields the sources were ranked on (fields_t<t>.csv, one row per vertex of the input mesh),
and, for a point count n, the points the loops and focal sources index (LAT_p<n>.txt), the
display mesh (LAT_mesh_p<n>.txt), scar (scar_p<n>.csv, single maps only), propagation directions
(front_t<t>_p<n>.csv) and ROC keys (roc_t<t>_p<n>.txt). A single map has the one time 0; a time
series one time per window. The names and folders come from case_files, the table the engine
writes them by.

Which files are read: the engine keeps a record of its last run in ROOT/output/run.json, with
its status and every file it put in place, by name, with its size, line count and SHA-256. With a
record of a complete run exactly those result files are read, each checked against the record (a
record of an earlier version gives no SHA-256: size and lines only), and result files of earlier
runs still in the folder are left out with a warning. A record of a run that is still marked
running, or that failed, is refused: its files are not a whole result. Without a record (deleted,
left out of a copy, or a folder of a version before it) every result file in the folder is read,
with a warning saying so, as long as the files agree with each other (as kavro-export checks
them, src/interop/runOutput.h): one point count in the names, loop and focal files that index
only points below it, and a summary.json with as many loops at each time as the loop file has
lines; files that disagree are of different runs and are refused.

The findings: taken from summary.json alone (through summary.read_summary) when the run wrote
one: the analysed times, single map or time series, the loops with their cycles and ranks, the
focal points, the ranked sources and the answer. A folder of an earlier version without it is
read with a warning, its findings from the result files: every line of the loop file is a loop
(its cycle the cycle length of the run record in a single map, else not known), and the focal
file has one line per arrow, so its distinct focal points are counted. Nothing here derives a
cycle length, a top source or a mode of its own.

The surface: the vertices of fields_t<t>.csv coloured by their activation time, the times the
sources were ranked on, when the run wrote them; else (or when asked for) the display mesh with
its times. With ROOT/input/mesh_triangles.txt ("v0 v1 v2" vertex indices into the input mesh, as
kavro-import writes them) the fields' vertices, which are the input mesh's, make a surface
directly; the display mesh's points are matched to the vertices of an input mesh file by their
coordinates (as kavro-export does). Otherwise the points are drawn on their own.
"""

from __future__ import annotations

import hashlib
import json
import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import case_files
from .summary import (SUMMARY, FocalPoint, Loop, RunSummary, SummaryError, TimeFindings,
                      read_summary)

# The fixed fifth value of a line of the mesh file the engine writes.
_MESH_CONSTANT = "-1000.0"

# Folder and pattern of every kind of case file.
_FILES = {kind: (folder, pattern) for kind, folder, pattern in case_files.PATTERNS}
# A placeholder's number as the engine writes it: decimal without leading zeros, a sign only in
# a time, within the range of a 32-bit int.
_PLACEHOLDERS = {"<t>": r"(?P<t>0|-?[1-9][0-9]*)", "<n>": r"(?P<n>0|[1-9][0-9]*)"}
_INT_RANGE = range(-2**31, 2**31)
# The engine's record of the last run in the output folder (src/output/runRecord.h).
RUN_RECORD = "run.json"
_RECORD_SCHEMA = 1
# The record as messages name it.
_RECORD_NAME = f"{case_files.OUTPUT_FOLDER}/{RUN_RECORD}"
_SHA256 = re.compile(r"[0-9a-f]{64}")
_FIELDS_HEADER = "vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence"

# What the surface is coloured by: the fields the sources were ranked on, or the display mesh.
FIELDS = "fields"
DISPLAY_MESH = "display mesh"


class ResultError(Exception):
    """An output folder that cannot be drawn; the message says what is wrong and where."""


@dataclass
class Results:
    root: Path
    time: int
    times: list[int]  # every analysed time, ascending
    series: bool  # a time series rather than a single map
    # What the run found at this time: summary.json's findings, or for a folder of an earlier
    # version the loops and focal points of the result files (no ranked sources, no answer).
    findings: TimeFindings
    points: np.ndarray  # (n, 3): the points that the result files' loops and focal points index
    surface: np.ndarray  # (m, 3): the points drawn coloured by activation time
    surface_lat: np.ndarray  # (m,): activation time per surface point (ms), NaN where none
    scar: np.ndarray  # (k, 3)
    front_xyz: np.ndarray  # (d, 3): where a propagation direction is known
    front_dir: np.ndarray  # (d, 3): unit direction there
    roc: np.ndarray  # (r, 3): the ROC keys
    point_count: int | None = field(default=None)
    # (f, 3) vertex indices into `surface` when the mesh's triangles are known, else None.
    triangles: np.ndarray | None = None
    # FIELDS or DISPLAY_MESH: what surface_lat holds; a time series' fields are times since the
    # window start.
    surface_times: str = DISPLAY_MESH
    has_fields: bool = False  # the run wrote the fields of this time (the surface may show either)
    summary: RunSummary | None = None
    # What the import added to every LAT (ms), from summary.json; None when not imported.
    lat_offset_ms: float | None = None
    run_line: str | None = None  # "Results of the run of <started> (complete)" with a record
    warnings: list[str] = field(default_factory=list)

    def notes(self) -> list[str]:
        """What the front end says about the folder beside the drawing: the run the results are
        of, then every warning."""
        lines = [self.run_line] if self.run_line else []
        return lines + [f"Warning: {warning}" for warning in self.warnings]


def file_name(kind: str, time: int = 0, count: int = 0) -> str:
    """The name of the file of `kind` for an analysed time and a point count."""
    return _FILES[kind][1].replace("<t>", str(time)).replace("<n>", str(count))


def _shown(kind: str) -> str:
    """The pattern of `kind` as messages show it."""
    return _FILES[kind][1].replace("<t>", "<time>")


def name_numbers(kind: str, name: str) -> dict[str, int] | None:
    """The numbers in `name` ("t" and "n", those its pattern holds) when it is the name of a file
    of `kind` as the engine writes it; None otherwise."""
    parts = re.split(r"(<t>|<n>)", _FILES[kind][1])
    match = re.fullmatch("".join(_PLACEHOLDERS.get(p, re.escape(p)) for p in parts), name)
    if not match:
        return None
    numbers = {key: int(value) for key, value in match.groupdict().items()}
    return numbers if all(value in _INT_RANGE for value in numbers.values()) else None


def _is_result_name(name: str) -> bool:
    """Whether `name` is the name of a file the engine writes into the output folder."""
    return name == SUMMARY or any(folder == case_files.OUTPUT_FOLDER and name_numbers(kind, name) is not None
               for kind, folder, _ in case_files.PATTERNS)


def _counted(count: int, noun: str) -> str:
    return f"{count} {noun}{'' if count == 1 else 's'}"


def _size_text(size: int, lines: int) -> str:
    return f"{_counted(size, 'byte')} and {_counted(lines, 'line')}"


@dataclass
class RunFiles:
    """The result files of an output folder that are read: those of the recorded run, or without
    a record every one in the folder."""
    output: Path
    names: list[str]  # sorted
    record: Path | None = None
    # name: (bytes, lines, SHA-256 or None in a record of an earlier version)
    listed: dict[str, tuple[int, int, str | None]] = field(default_factory=dict)
    run_line: str | None = None
    warnings: list[str] = field(default_factory=list)
    settings: dict = field(default_factory=dict)  # the run's settings as its record gives them

    def has(self, name: str) -> bool:
        return name in self.names

    def path(self, name: str) -> Path | None:
        """The path of the result file `name` to read, None when the run has no such file. With a
        record the file must exist with the size, line count and SHA-256 the record gives."""
        if not self.has(name):
            return None
        path = self.output / name
        if self.record is None:
            return path
        size, lines, sha256 = self.listed[name]
        if not path.is_file():
            raise ResultError(f"{path} is missing: the run record {self.record} lists it with "
                              f"{_size_text(size, lines)}")
        try:
            data = path.read_bytes()
        except OSError as error:
            raise ResultError(f"cannot read {path}: {error.strerror}") from error
        found = (len(data), data.count(b"\n"))
        if found != (size, lines):
            raise ResultError(f"{path} has {_size_text(*found)} where the run record "
                              f"{self.record} gives {_size_text(size, lines)}: it was changed "
                              "after the run")
        if sha256 is not None and hashlib.sha256(data).hexdigest() != sha256:
            raise ResultError(f"{path} was changed after the run: its SHA-256 differs from the "
                              f"run record {self.record}")
        return path


def _record_fault(record: Path, what: str) -> ResultError:
    return ResultError(f"the run record {record} cannot be read: {what}")


def _read_record(record: Path) -> dict:
    """The record as JSON, with the fields the front end uses checked."""
    try:
        data = json.loads(record.read_text(encoding="utf-8"))
    except OSError as error:
        raise _record_fault(record, error.strerror) from error
    except ValueError as error:
        raise _record_fault(record, f"it is not JSON ({error})") from error
    if not isinstance(data, dict) or data.get("schema") != _RECORD_SCHEMA:
        raise _record_fault(record, f"it is not a run record of schema {_RECORD_SCHEMA}")
    files = data.get("files")
    if (not isinstance(data.get("status"), str) or not isinstance(data.get("started"), str)
            or not isinstance(files, list)
            or not all(isinstance(f, dict) and isinstance(f.get("name"), str)
                       and all(isinstance(f.get(k), int) and f.get(k) >= 0
                               for k in ("bytes", "lines")) for f in files)):
        raise _record_fault(record, "it does not have the form of a run record")
    if not isinstance(data.get("settings", {}), dict):
        raise _record_fault(record, "its settings are not an object")
    for f in files:
        if "sha256" in f and not (isinstance(f["sha256"], str) and _SHA256.fullmatch(f["sha256"])):
            raise _record_fault(record, f"the SHA-256 it gives {f['name']} is not 64 lower-case "
                                "hexadecimal digits")
    return data


def _refuse_unfinished(record: Path, data: dict) -> None:
    status, started = data["status"], data["started"]
    if status == "complete":
        return
    said = f'the run record {record} has the status "{status}"'
    if status == "running":
        raise ResultError(f"{said}: the run of {started} is still going on, or it was stopped "
                          "before it ended; wait for it to end or run the engine again")
    if status == "failed":
        error = data.get("error")
        why = f" ({error})" if isinstance(error, str) and error else ""
        raise ResultError(f"{said}: the run of {started} failed with exit status "
                          f"{data.get('exit_status')}{why}, so its results are incomplete; run "
                          "the engine again")
    raise ResultError(f'{said}, which is none of "running", "failed" and "complete"')


def run_files(output: Path) -> RunFiles:
    """The result files of the output folder to read, as the module's docstring says."""
    on_disk = sorted(path.name for path in output.iterdir()
                     if _is_result_name(path.name) and path.is_file())
    record = output / RUN_RECORD
    if not record.exists():
        files = RunFiles(output, on_disk, warnings=[
            f"{output} has no run record ({_RECORD_NAME}): every result file in it is taken as "
            "one run, and files that disagree with each other are refused"])
        _refuse_disagreement(files)
        return files
    data = _read_record(record)
    _refuse_unfinished(record, data)
    listed = {f["name"]: (f["bytes"], f["lines"], f.get("sha256")) for f in data["files"]
              if _is_result_name(f["name"])}
    settings = data.get("settings")
    files = RunFiles(output, sorted(listed), record, listed,
                     f"Results of the run of {data['started']} ({data['status']})",
                     settings=settings if isinstance(settings, dict) else {})
    left_out = [name for name in on_disk if name not in listed]
    if left_out:
        examples = ", ".join(left_out[:2]) + (", ..." if len(left_out) > 2 else "")
        files.warnings.append(
            f"{_counted(len(left_out), 'result file')} in {output} "
            f"{'is' if len(left_out) == 1 else 'are'} not of the run of {data['started']} and "
            f"left out ({examples})")
    return files


def _disagree(file: Path, other, how: str) -> ResultError:
    """Two files of a folder without a record that are of different runs."""
    return ResultError(f"{file} disagrees with {other}: {how}. They are of different runs, and "
                       f"without the run record ({_RECORD_NAME}) the files of the last one cannot "
                       "be told apart: copy run.json with them, or empty the output folder and run "
                       "the engine again")


def _refuse_disagreement(files: RunFiles) -> None:
    """Refuses the result files of a folder without a record that disagree with each other, as
    kavro-export does (src/interop/runOutput.cpp)."""
    output = files.output
    counted, count = None, 0
    for name in files.names:
        n = next((numbers["n"] for kind in _COUNTED
                  if (numbers := name_numbers(kind, name)) is not None), None)
        if n is None:
            continue
        if counted is None:
            counted, count = name, n
        elif n != count:
            raise _disagree(output / name, output / counted,
                            f"their point counts are {n} and {count}")
    if counted is not None and files.has(file_name("reduced map", count=count)):
        counted = file_name("reduced map", count=count)

    loop_rows = {}
    for name in files.names:
        loops, focal = name_numbers("loops", name), name_numbers("focal sources", name)
        if loops is None and focal is None:
            continue
        path = output / name
        # A loop line holds its nodes at fields 8, 10, ...; a focal line is a loop line of two.
        rows = _csv_rows(path, 7 if loops is not None else 11)
        if loops is not None:
            loop_rows[loops["t"]] = len(rows)
        for number, fields in rows:
            for token in fields[7::2] if loops is not None else (fields[7], fields[9]):
                node = _index(token, path, number)
                if counted is not None and not 0 <= node < count:
                    raise _disagree(path, output / counted,
                                    f"its line {number} indexes point {node}, which is not "
                                    f"among the {count} points")

    if not files.has(SUMMARY):
        return
    # A summary that its reader refuses is left to it, to say what is wrong with it.
    summary_path = output / SUMMARY
    try:
        read_summary(summary_path)
    except SummaryError:
        return
    summary = json.loads(summary_path.read_text(encoding="utf-8"))
    times = set()
    for entry in summary["times"]:
        time = entry["time"]
        times.add(time)
        # Its count of loops and its loops, each of which is a line of the loop file (a time
        # without its loop file is not read).
        listed = entry.get("loops")
        for said in (entry.get("loop_count"), len(listed) if isinstance(listed, list) else None):
            if (isinstance(said, int) and not isinstance(said, bool) and time in loop_rows
                    and said != loop_rows[time]):
                raise _disagree(summary_path, output / file_name("loops", time),
                                f"it holds {said} loops at time {time}, and the loop file "
                                f"{loop_rows[time]}")
    for time in sorted(loop_rows):
        if time not in times:
            raise _disagree(output / file_name("loops", time), summary_path,
                            f"the summary holds no time {time}")


def _found(files: RunFiles, kind: str) -> list[tuple[dict[str, int], str]]:
    """The numbers and names of the run's result files of `kind`."""
    return [(numbers, name) for name in files.names
            if (numbers := name_numbers(kind, name)) is not None]


def _empty3() -> np.ndarray:
    return np.zeros((0, 3))


def _lines(path: Path) -> list[tuple[int, str]]:
    """The non-blank lines of a text file with their 1-based numbers."""
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        raise ResultError(f"cannot read {path}: {error.strerror}") from error
    return [(number, line.strip()) for number, line in enumerate(text.splitlines(), 1)
            if line.strip()]


def _number(token: str, path: Path, number: int) -> float:
    try:
        return float(token)
    except ValueError:
        raise ResultError(f"{path} line {number}: '{token}' is not a number") from None


def _index(token: str, path: Path, number: int) -> int:
    try:
        return int(token)
    except ValueError:
        raise ResultError(f"{path} line {number}: '{token}' is not a point index") from None


def _csv_rows(path: Path, min_fields: int, header: str | None = None):
    """The rows of a comma-separated file, each split into fields, with their line numbers."""
    rows = []
    for number, line in _lines(path):
        if header is not None and number == 1 and line == header:
            continue
        fields = line.split(",")
        if len(fields) < min_fields:
            raise ResultError(
                f"{path} line {number}: {len(fields)} fields, at least {min_fields} expected")
        rows.append((number, fields))
    return rows


def _xyz_file(path: Path | None) -> np.ndarray:
    """Points of a scar or ROC file: "x,y,z,<colour>" per line."""
    if path is None:
        return _empty3()
    coords = [[_number(f, path, n) for f in fields[:3]] for n, fields in _csv_rows(path, 3)]
    return np.array(coords, dtype=float).reshape(-1, 3)


def _point_lines(path: Path) -> list[tuple[int, list[float]]]:
    """Lines "label : v1 v2 ..." as their values; at least x, y and z."""
    result = []
    for number, line in _lines(path):
        label, separator, rest = line.partition(" : ")
        if not separator:
            raise ResultError(f"{path} line {number}: no ' : ' after the point label")
        tokens = rest.split()
        if len(tokens) < 3:
            raise ResultError(f"{path} line {number}: x, y and z expected")
        result.append((number, tokens))
    return result


def _activations(series: list[float]) -> list[float]:
    """The activation times of a series: up to its first -1."""
    values = []
    for value in series:
        if value == -1:
            break
        values.append(value)
    return values


def first_activation_after(series: list[float], time: float) -> float:
    """The first activation of a series later than `time`, or its first one when none is later
    (the engine's choice for a window); NaN for an empty series. The series ends at its first
    -1."""
    values = _activations(series)
    if not values:
        return math.nan
    for value in values:
        if value > time:
            return value
    return values[0]


def _read_points(path: Path) -> tuple[np.ndarray, list[list[float]]]:
    """Coordinates and the values after them (activation time or series) of a point file."""
    coords, values = [], []
    for number, tokens in _point_lines(path):
        numbers = [_number(t, path, number) for t in tokens]
        coords.append(numbers[:3])
        values.append(numbers[3:])
    return np.array(coords, dtype=float).reshape(-1, 3), values


def _is_written_mesh(path: Path) -> bool:
    """Whether a mesh file is the engine's own (x y z lat -1000.0 speed), not a copied input."""
    lines = _point_lines(path)
    return bool(lines) and all(len(t) == 6 and t[4] == _MESH_CONSTANT for _, t in lines)


def _times(files: RunFiles) -> list[int]:
    return sorted({numbers["t"] for numbers, _ in _found(files, "loops")})


# The kinds of result file whose names carry the point count n.
_COUNTED = [kind for kind, folder, pattern in case_files.PATTERNS
            if folder == case_files.OUTPUT_FOLDER and "<n>" in pattern]


def _point_count(files: RunFiles, time: int) -> int | None:
    """The point count n of the run that wrote time `time`. With a run record, the count that the
    run's files carry (a run writes one). Without one (a folder of an earlier version, which may
    hold the files of several runs): that time's front or ROC file, else the only (or the
    newest) LAT_p<n>.txt."""
    if files.record is not None:
        counts = {numbers["n"] for kind in _COUNTED for numbers, _ in _found(files, kind)}
        if len(counts) <= 1:
            return counts.pop() if counts else None
    for kind in ("front", "ROC keys"):
        found = sorted(numbers["n"] for numbers, _ in _found(files, kind) if numbers["t"] == time)
        if found:
            return found[-1]
    candidates = [((files.output / name).stat().st_mtime, numbers["n"])
                  for numbers, name in _found(files, "reduced map")]
    if not candidates:
        return None
    return max(candidates)[1]


def _position(points: np.ndarray, index: int) -> tuple[float, float, float]:
    return tuple(float(v) for v in points[index])


def _file_loops(path: Path | None, points: np.ndarray, cycle: float | None) -> list[Loop]:
    """The loops of a loop file, each with the cycle length `cycle` and no rank."""
    loops = []
    if path is None:
        return loops
    for number, fields in _csv_rows(path, 7):
        if (len(fields) - 7) % 2:
            raise ResultError(f"{path} line {number}: a point index without its phase")
        centre = [_number(f, path, number) for f in fields[:3]]
        for f in fields[3:7]:
            _number(f, path, number)
        nodes = [_index(f, path, number) for f in fields[7::2]]
        phases = [_number(f, path, number) for f in fields[8::2]]
        for node in nodes:
            if not 0 <= node < len(points):
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {len(points)} points")
        loops.append(Loop(centre=tuple(centre), nodes=nodes,
                          node_positions=[_position(points, node) for node in nodes],
                          phases=phases, cycle_ms=cycle, rank=None))
    return loops


def _file_focal_points(path: Path | None, points: np.ndarray) -> tuple[list[FocalPoint], int]:
    """The distinct focal points of a focal file (one line per arrow), in the order of the file,
    each with its number of arrows; and the number of arrows."""
    arrows: dict[int, int] = {}
    if path is None:
        return [], 0
    rows = _csv_rows(path, 11)
    for number, fields in rows:
        key = _index(fields[7], path, number)
        partner = _index(fields[9], path, number)
        for node in (key, partner):
            if not 0 <= node < len(points):
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {len(points)} points")
        arrows[key] = arrows.get(key, 0) + 1
    return [FocalPoint(point=key, position=_position(points, key), arrows=count)
            for key, count in arrows.items()], len(rows)


def _front(path: Path | None) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Points, unit directions and activation times of a front file."""
    if path is None:
        return _empty3(), _empty3(), np.zeros(0)
    header = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed"
    rows = [[_number(f, path, n) for f in fields[:8]]
            for n, fields in _csv_rows(path, 8, header)]
    data = np.array(rows, dtype=float).reshape(-1, 8)
    return data[:, 2:5], data[:, 5:8], data[:, 0]


def _coordinate_keys(coords: np.ndarray) -> list[tuple]:
    """Coordinates as the engine writes and reads them back (six significant digits, single
    precision), so that a point of an input file finds itself in the output files."""
    rounded = np.array([[float(f"{v:.6g}") for v in row] for row in
                        coords.astype(np.float32).tolist()], dtype=np.float32).reshape(-1, 3)
    return [tuple(row) for row in (rounded + np.float32(0)).tolist()]


def _match_points(vertices: np.ndarray, points: np.ndarray) -> np.ndarray | None:
    """For every point, the index of a vertex at its coordinates (each vertex handed out once, in
    index order); None when a point is not among the vertices."""
    free: dict[tuple, list[int]] = {}
    for index, key in enumerate(_coordinate_keys(vertices)):
        free.setdefault(key, []).append(index)
    for indices in free.values():
        indices.reverse()
    matched = []
    for key in _coordinate_keys(points):
        indices = free.get(key)
        if not indices:
            return None
        matched.append(indices.pop())
    return np.array(matched, dtype=int)


def _triangles(path: Path, vertex_count: int) -> np.ndarray:
    rows = []
    for number, line in _lines(path):
        tokens = line.split()
        if len(tokens) != 3:
            raise ResultError(f'{path} line {number}: three vertex ids "v0 v1 v2" expected')
        row = [_index(t, path, number) for t in tokens]
        if not all(0 <= v < vertex_count for v in row):
            raise ResultError(f"{path} line {number}: a vertex id beyond the {vertex_count} "
                              "mesh vertices")
        rows.append(row)
    return np.array(rows, dtype=int).reshape(-1, 3)


def _input_surface(root: Path, points: np.ndarray, warnings: list[str]):
    """(vertices, triangles, the vertex of each of `points`) of the input mesh whose vertices hold
    every one of `points`, when its triangles are known; None otherwise."""
    input_folder = root / case_files.INPUT_FOLDER
    triangles_file = input_folder / file_name("mesh triangles")
    if not triangles_file.is_file():
        return None
    meshes = sorted((numbers["n"], path) for path in input_folder.iterdir()
                    if (numbers := name_numbers("mesh file", path.name)) is not None)
    for _, path in meshes:
        vertices, _ = _read_points(path)
        matched = _match_points(vertices, points)
        if matched is not None:
            return vertices, _triangles(triangles_file, len(vertices)), matched
    warnings.append(f"{triangles_file} is not used: no mesh file in {input_folder} holds every "
                    "point of the output mesh, so the points are drawn without a surface")
    return None


def _fields(path: Path) -> tuple[np.ndarray, np.ndarray]:
    """The vertices of a fields file (x, y, z) and their activation times (lat_ms)."""
    rows = _csv_rows(path, 5, _FIELDS_HEADER)
    for k, (number, fields) in enumerate(rows):
        if _index(fields[0], path, number) != k:
            raise ResultError(f"{path} line {number}: vertex {fields[0]} where {k} is expected "
                              "(one row per vertex of the input mesh, in its order)")
    data = np.array([[_number(f, path, number) for f in fields[1:5]] for number, fields in rows],
                    dtype=float).reshape(-1, 4)
    return data[:, :3], data[:, 3]


def _fields_triangles(root: Path, vertex_count: int, warnings: list[str]) -> np.ndarray | None:
    """The input mesh's triangles over the fields' vertices (which are the input mesh's), when
    ROOT/input holds them."""
    triangles_file = root / case_files.INPUT_FOLDER / file_name("mesh triangles")
    if not triangles_file.is_file():
        return None
    try:
        return _triangles(triangles_file, vertex_count)
    except ResultError as error:
        warnings.append(f"{error}: the triangles are not used, the vertices of the fields are "
                        "drawn without a surface")
        return None


def _run_summary(files: RunFiles, warnings: list[str]) -> RunSummary | None:
    """The run's summary.json, read by summary.read_summary; None (with a warning) when the run
    wrote none."""
    path = files.path(SUMMARY)
    if path is None:
        warnings.append(f"{files.output} holds no {SUMMARY} of the run, as from an earlier "
                        "version of KAVRO: the findings are those of the result files, without "
                        "ranked sources or an answer")
        return None
    try:
        summary = read_summary(path)
    except SummaryError as error:
        raise ResultError(str(error)) from error
    warnings.extend(summary.warnings)
    return summary


def _is_series(summary: RunSummary | None, files: RunFiles, has_scar) -> bool:
    """A time series or a single map: as summary.json says, else by the cycle length of the run
    record (-1: a time series), else (a folder of an earlier version without a record) by the
    scar file that only a single map writes."""
    if summary is not None:
        return not summary.single_map
    period = files.settings.get("period")
    if isinstance(period, (int, float)) and not isinstance(period, bool):
        return period == -1
    return not has_scar()


def load_results(root: str | Path, time: int | None = None, surface: str = FIELDS) -> Results:
    """The results of one analysed time (the first one when `time` is None) under ROOT/output.
    `surface` FIELDS colours the surface by the fields the sources were ranked on when the run
    wrote them, DISPLAY_MESH by the display mesh's times."""
    root = Path(root)
    output = root / case_files.OUTPUT_FOLDER
    if not output.is_dir():
        raise ResultError(f"no output folder: {output}")
    files = run_files(output)
    warnings = list(files.warnings)
    summary = _run_summary(files, warnings)
    if summary is not None:
        times = sorted(found.time for found in summary.times)
        if not times:
            raise ResultError(f"no results in {output} ({SUMMARY} holds no analysed time)")
    else:
        times = _times(files)
        if not times:
            where = " in its run record" if files.record else ""
            raise ResultError(f"no results in {output} (no {_shown('loops')}{where})")
    if time is None:
        time = times[0]
    elif time not in times:
        listed = ", ".join(str(t) for t in times)
        raise ResultError(f"no results for time {time} in {output}; times found: {listed}")

    n = _point_count(files, time)

    def case_file(kind: str) -> Path | None:
        """This time's result file of `kind`, checked; None when the run has none (or it needs
        the point count and there is none)."""
        if n is None and "<n>" in _FILES[kind][1]:
            return None
        return files.path(file_name(kind, time, n or 0))

    series = _is_series(summary, files, lambda: case_file("scar") is not None)
    points_file = case_file("reduced map")
    points, point_values = _read_points(points_file) if points_file else (_empty3(), [])
    if summary is not None:
        findings = summary.at(time)
    else:
        period = files.settings.get("period")
        cycle = (float(period) if not series and isinstance(period, (int, float))
                 and period > 0 else None)
        focal_points, arrows = _file_focal_points(case_file("focal sources"), points)
        findings = TimeFindings(time=time, loops=_file_loops(case_file("loops"), points, cycle),
                                focal_points=focal_points, focal_arrows=arrows)

    front_xyz, front_dir, front_at = _front(case_file("front"))
    fields_file = case_file("fields")
    if surface == FIELDS and fields_file is not None:
        surface_xyz, surface_lat = _fields(fields_file)
        triangles = _fields_triangles(root, len(surface_xyz), warnings)
        shown = FIELDS
    else:
        surface_xyz, surface_lat, triangles = _display_surface(
            root, time, series, case_file("mesh with fields"), points, point_values,
            (front_xyz, front_at), warnings)
        shown = DISPLAY_MESH
    return Results(
        root=root,
        time=time,
        times=times,
        series=series,
        findings=findings,
        points=points,
        surface=surface_xyz,
        surface_lat=surface_lat,
        scar=_xyz_file(case_file("scar")),
        front_xyz=front_xyz,
        front_dir=front_dir,
        roc=_xyz_file(case_file("ROC keys")),
        point_count=n,
        triangles=triangles,
        surface_times=shown,
        has_fields=fields_file is not None,
        summary=summary,
        lat_offset_ms=summary.lat_offset_ms if summary is not None else None,
        run_line=files.run_line,
        warnings=warnings,
    )


def _display_surface(root: Path, time: int, series: bool, mesh_file: Path | None,
                     points: np.ndarray, point_values: list[list[float]], front, warnings):
    """(points, activation times, triangles or None) of the display mesh at `time`."""
    if mesh_file and not (series and _is_written_mesh(mesh_file)):
        surface, surface_values = _read_points(mesh_file)
    else:
        # A time series whose mesh file holds one window's fields only: its measured points
        # carry the series.
        surface, surface_values = points, point_values
    if series:
        lat = [first_activation_after(v, time) for v in surface_values]
    else:
        # The written mesh has -1 where no time was laid.
        lat = [v[0] if v and v[0] != -1 else math.nan for v in surface_values]
    surface_lat = np.array(lat, dtype=float).reshape(-1)
    front_xyz, front_at = front
    triangles = None
    if not series and len(surface):
        found = _input_surface(root, surface, warnings)
        if found is not None:
            vertices, triangles, matched = found
            vertex_lat = np.full(len(vertices), math.nan)
            vertex_lat[matched] = surface_lat
            surface, surface_lat = vertices, vertex_lat
    elif series and len(front_xyz):
        # A time series keeps no activation map per window on the mesh; the window's front file
        # has one, on the mesh points the front reached.
        surface, surface_lat = front_xyz, front_at
        found = _input_surface(root, front_xyz, warnings)
        if found is not None:
            vertices, triangles, matched = found
            surface, surface_lat = vertices, np.full(len(vertices), math.nan)
            surface_lat[matched] = front_at
    return surface, surface_lat, triangles
