"""Reading a finished output folder of the engine.

The engine leaves its results in ROOT/output/: per analysed time t the loops
(result_loops_t<t>.csv) and focal sources (result_focal_t<t>.csv), and, for a point count n,
the points the loops and focal sources index (LAT_p<n>.txt), the mesh (LAT_mesh_p<n>.txt), scar
(scar_p<n>.csv, single maps only), propagation directions (front_t<t>_p<n>.csv) and ROC keys
(roc_t<t>_p<n>.txt). A single map has the one time 0; a time series one time per window. The
names and folders come from case_files, the table the engine writes them by.

Which files are read: the engine keeps a record of its last run in ROOT/output/run.json, with
its status and every file it put in place, by name, with its size and line count. With a record
of a complete run exactly those result files are read, each checked against the record, and
result files of earlier runs still in the folder are left out with a warning. A record of a run
that is still marked running, or that failed, is refused: its files are not a whole result.
Without a record (a folder of an earlier version) every result file in the folder is read, with a
warning saying so.

The surface: when ROOT/input holds the mesh's triangles (mesh_triangles.txt, "v0 v1 v2" vertex
indices into an input mesh file, as kavro-import writes them) and an input mesh file holds every
point of the output mesh, the output mesh's points are matched to the input vertices by their
coordinates (as kavro-export does) and the triangles make a surface. Otherwise the points are
drawn on their own.

The findings: ROOT/output/summary.json (schema 1, its ranked "sources") when the run wrote one,
else the result files: every line of the loop file is a reentrant circuit, and the focal file has
one line per arrow, so its distinct focal points are counted.
"""

from __future__ import annotations

import json
import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import case_files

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
# The findings of a run in one document, ranked (written by the fields stage of a single map).
SUMMARY = "summary.json"
_SUMMARY_SCHEMAS = (1, 2)


class ResultError(Exception):
    """An output folder that cannot be drawn; the message says what is wrong and where."""


@dataclass
class Loop:
    core: np.ndarray  # x, y, z of the loop's centre
    amount: int
    variance: float
    intervar: float
    length: float
    nodes: list[int]  # indices into Results.points, in cycle order
    phases: list[float]


@dataclass
class Summary:
    """The findings of summary.json for one analysed time."""
    circuits: int
    focal: int
    cycle_length: float | None  # ms
    sources: list[dict]  # the ranked sources as written, best first


@dataclass
class Results:
    root: Path
    time: int
    times: list[int]  # every analysed time found in the folder, ascending
    series: bool  # a time series (no scar file) rather than a single map
    points: np.ndarray  # (n, 3): the points that loops and focal sources index
    surface: np.ndarray  # (m, 3): the points drawn coloured by activation time
    surface_lat: np.ndarray  # (m,): activation time per surface point, NaN where none
    scar: np.ndarray  # (k, 3)
    loops: list[Loop]
    focal: list[tuple[int, int]]  # (focal point, partner point), indices into points
    front_xyz: np.ndarray  # (d, 3): where a propagation direction is known
    front_dir: np.ndarray  # (d, 3): unit direction there
    roc: np.ndarray  # (r, 3)
    point_count: int | None = field(default=None)
    # (f, 3) vertex indices into `surface` when the mesh's triangles are known, else None.
    triangles: np.ndarray | None = None
    # The cycle length the analysis used (single map), in ms; None when not known.
    period: float | None = None
    # Per point of `points`: its series of activation times (time series only).
    series_values: list[list[float]] = field(default_factory=list)
    summary: Summary | None = None
    run_line: str | None = None  # "Results of the run of <started> (complete)" with a record
    warnings: list[str] = field(default_factory=list)

    def focal_points(self) -> list[int]:
        """The distinct focal points, in the order of the focal file (one line per arrow)."""
        return list(dict.fromkeys(key for key, _ in self.focal))

    def cycle_length(self, loop: Loop) -> float | None:
        """The cycle length of `loop` in ms: the analysis' cycle length in a single map; in a
        time series the median over its nodes of the time from the node's activation in this
        window to its next one. None when it is not known."""
        if not self.series:
            return self.period
        cycles = []
        for node in loop.nodes:
            values = self.series_values[node] if node < len(self.series_values) else []
            at = first_activation_after(values, self.time)
            later = [v for v in _activations(values) if v > at]
            if later:
                cycles.append(later[0] - at)
        return float(np.median(cycles)) if cycles else None

    def findings(self) -> tuple[int, list[float], int]:
        """(reentrant circuits, their known cycle lengths in ms, focal points), from summary.json
        when the run wrote one for this time, else from the result files."""
        cycles = [c for c in (self.cycle_length(loop) for loop in self.loops) if c is not None]
        if self.summary is not None:
            # A time series has no one cycle length: its loops' cycles are measured as above.
            if self.summary.cycle_length:
                cycles = [self.summary.cycle_length]
            return self.summary.circuits, cycles, self.summary.focal
        return len(self.loops), cycles, len(self.focal_points())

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
    listed: dict[str, tuple[int, int]] = field(default_factory=dict)  # name: (bytes, lines)
    run_line: str | None = None
    warnings: list[str] = field(default_factory=list)
    settings: dict = field(default_factory=dict)  # the run's settings as its record gives them

    def has(self, name: str) -> bool:
        return name in self.names

    def path(self, name: str) -> Path | None:
        """The path of the result file `name` to read, None when the run has no such file. With a
        record the file must exist with the size and line count the record gives."""
        if not self.has(name):
            return None
        path = self.output / name
        if self.record is None:
            return path
        size, lines = self.listed[name]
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
        return RunFiles(output, on_disk, warnings=[
            f"{output} has no run record ({RUN_RECORD}), as from an earlier version of KAVRO: "
            "every result file in it is taken as one run"])
    data = _read_record(record)
    _refuse_unfinished(record, data)
    listed = {f["name"]: (f["bytes"], f["lines"]) for f in data["files"]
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


def _point_count(files: RunFiles, time: int) -> int | None:
    """The point count n of the run that wrote time `time`: from that time's front or ROC file,
    else from the only (or the newest) LAT_p<n>.txt."""
    for kind in ("front", "ROC keys"):
        found = sorted(numbers["n"] for numbers, _ in _found(files, kind) if numbers["t"] == time)
        if found:
            return found[-1]
    candidates = [((files.output / name).stat().st_mtime, numbers["n"])
                  for numbers, name in _found(files, "reduced map")]
    if not candidates:
        return None
    return max(candidates)[1]


def _loops(path: Path | None, point_total: int) -> list[Loop]:
    loops = []
    if path is None:
        return loops
    for number, fields in _csv_rows(path, 7):
        if (len(fields) - 7) % 2:
            raise ResultError(f"{path} line {number}: a point index without its phase")
        values = [_number(f, path, number) for f in fields[:7]]
        nodes = [_index(f, path, number) for f in fields[7::2]]
        phases = [_number(f, path, number) for f in fields[8::2]]
        for node in nodes:
            if not 0 <= node < point_total:
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {point_total} points")
        loops.append(Loop(np.array(values[:3]), int(values[3]), values[4], values[5],
                          values[6], nodes, phases))
    return loops


def _focal(path: Path | None, point_total: int) -> list[tuple[int, int]]:
    pairs = []
    if path is None:
        return pairs
    for number, fields in _csv_rows(path, 11):
        key = _index(fields[7], path, number)
        partner = _index(fields[9], path, number)
        for node in (key, partner):
            if not 0 <= node < point_total:
                raise ResultError(
                    f"{path} line {number}: point {node} is not among the {point_total} points")
        pairs.append((key, partner))
    return pairs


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


def _summary(files: RunFiles, time: int) -> Summary | None:
    """The findings of summary.json when the run wrote one for `time`."""
    path = files.path(SUMMARY)
    if path is None:
        return None
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        raise ResultError(f"{path} cannot be read: {error}") from error
    if not isinstance(data, dict) or data.get("schema") not in _SUMMARY_SCHEMAS \
            or not isinstance(data.get("times"), list):
        raise ResultError(f"{path} is not a summary of schema 1 or 2 with its "
                          "analysed times")
    entry = next((t for t in data["times"] if isinstance(t, dict) and t.get("time") == time),
                 None)
    if entry is None:
        return None
    # The counts the engine prints: the loops of the loop file, the distinct focal points.
    settings = data.get("settings") if isinstance(data.get("settings"), dict) else {}
    period = settings.get("period")
    cycle = float(period) if isinstance(period, (int, float)) and period > 0 else None
    sources = [s for s in data.get("sources", []) if isinstance(s, dict)]
    return Summary(circuits=int(entry.get("loop_count", 0)),
                   focal=int(entry.get("focal_point_count", 0)),
                   cycle_length=cycle, sources=sources)


def load_results(root: str | Path, time: int | None = None) -> Results:
    """The results of one analysed time (the first one when `time` is None) under ROOT/output."""
    root = Path(root)
    output = root / case_files.OUTPUT_FOLDER
    if not output.is_dir():
        raise ResultError(f"no output folder: {output}")
    files = run_files(output)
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

    points_file = case_file("reduced map")
    mesh_file = case_file("mesh with fields")
    scar_file = case_file("scar")
    series = scar_file is None

    points, point_values = _read_points(points_file) if points_file else (_empty3(), [])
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

    front_xyz, front_dir, front_at = _front(case_file("front"))
    warnings = list(files.warnings)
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
    period = files.settings.get("period")
    return Results(
        root=root,
        time=time,
        times=times,
        series=series,
        points=points,
        surface=surface,
        surface_lat=surface_lat,
        scar=_xyz_file(scar_file),
        loops=_loops(case_file("loops"), len(points)),
        focal=_focal(case_file("focal sources"), len(points)),
        front_xyz=front_xyz,
        front_dir=front_dir,
        roc=_xyz_file(case_file("ROC keys")),
        point_count=n,
        run_line=files.run_line,
        warnings=warnings,
        triangles=triangles,
        period=float(period) if not series and isinstance(period, (int, float)) else None,
        series_values=point_values if series else [],
        summary=_summary(files, time),
    )
