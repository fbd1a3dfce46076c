"""The one reader of a run's answer: ROOT/output/summary.json.

The engine writes every finding that a view or a table shows into summary.json: per analysed
time the loops of the loop search (each with its cycle length and the rank of the ranked source
it is) and the focal points, and from the fields stage the ranked sources, the answer in words,
how the times were read (plain or periodic) and the cycle length. The front end and the cohort
tables take their findings from this reader alone; none derives a cycle length, a top source or
a mode of its own.

Schema 2 is read as written. Schema 1 (older runs) lacks the answer, the loops' cycles and ranks
and the LAT offset: it is read with a warning, and those stay None.
"""

from __future__ import annotations

import json
import math
from dataclasses import dataclass, field
from pathlib import Path

SUMMARY = "summary.json"
SCHEMA = 2
_OLDER_SCHEMAS = (1,)


class SummaryError(Exception):
    """A summary.json that cannot be read; the message names the file and what is wrong."""


@dataclass
class Source:
    """One ranked source, best first: a focal site or a reentrant circuit."""
    rank: int
    kind: str  # "focal" or "circuit"
    position: tuple[float, float, float]  # mm
    vertex: int | None  # of the input mesh
    score: float  # NaN when the map could not be scored
    cycle_share: float
    earliest_ms: float
    focal_arrows: int
    loop: int | None  # index into TimeFindings.loops of the loop the circuit is
    path: list[tuple[float, float, float]]  # a circuit's path round it; empty for a focal site


@dataclass
class Loop:
    """A loop of the loop search."""
    centre: tuple[float, float, float]
    nodes: list[int]  # the points it runs through, in order
    node_positions: list[tuple[float, float, float]]
    phases: list[float]  # ms, per node
    cycle_ms: float | None
    rank: int | None  # of the ranked source it is; None when it is none


@dataclass
class FocalPoint:
    point: int
    position: tuple[float, float, float]
    arrows: int


@dataclass
class TimeFindings:
    """Everything the run found at one analysed time."""
    time: int
    loops: list[Loop]
    focal_points: list[FocalPoint]
    focal_arrows: int
    # From the fields stage; empty, None when it did not run for this time.
    sources: list[Source] = field(default_factory=list)
    answer: str | None = None
    times: str | None = None  # "plain" or "periodic"
    cycle_length_ms: float | None = None
    warnings: list[str] = field(default_factory=list)
    early_meets_late: dict | None = None
    fields: bool = False  # the fields stage ran for this time

    @property
    def top_source(self) -> Source | None:
        return self.sources[0] if self.sources else None


@dataclass
class RunSummary:
    path: Path
    schema: int
    settings: dict
    lat_offset_ms: float | None  # what the import added to every LAT; None when not imported
    times: list[TimeFindings]
    warnings: list[str]  # about the document itself (an older schema)

    def at(self, time: int) -> TimeFindings | None:
        return next((t for t in self.times if t.time == time), None)

    @property
    def single_map(self) -> bool:
        return self.settings.get("period", -1) != -1


def _number(value) -> float:
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) \
        else math.nan


def _optional(value) -> float | None:
    number = _number(value)
    return None if math.isnan(number) else number


def _place(entry: dict) -> tuple[float, float, float]:
    return (_number(entry.get("x")), _number(entry.get("y")), _number(entry.get("z")))


def _source(entry: dict) -> Source:
    loop = entry.get("loop")
    vertex = entry.get("vertex")
    return Source(
        rank=int(entry.get("rank", 0)),
        kind=str(entry.get("kind", "")),
        position=_place(entry),
        vertex=vertex if isinstance(vertex, int) and vertex >= 0 else None,
        score=_number(entry.get("score")),
        cycle_share=_number(entry.get("cycle_share")),
        earliest_ms=_number(entry.get("earliest_ms")),
        focal_arrows=int(entry.get("focal_arrows") or 0),
        loop=loop if isinstance(loop, int) else None,
        path=[tuple(_number(c) for c in p) for p in entry.get("path") or []
              if isinstance(p, list) and len(p) == 3])


def _loop(entry: dict) -> Loop:
    nodes = [n for n in entry.get("nodes", []) if isinstance(n, dict)]
    rank = entry.get("rank")
    return Loop(centre=_place(entry.get("centre") or {}),
                nodes=[int(n.get("node", -1)) for n in nodes],
                node_positions=[_place(n) for n in nodes],
                phases=[_number(n.get("phase_ms")) for n in nodes],
                cycle_ms=_optional(entry.get("cycle_ms")),
                rank=rank if isinstance(rank, int) else None)


def _fields_of(target: TimeFindings, keys: dict) -> None:
    """The fields stage's keys ("sources", "answer", "fields") into `target`."""
    target.fields = True
    target.sources = [_source(s) for s in keys.get("sources") or [] if isinstance(s, dict)]
    answer = keys.get("answer")
    target.answer = answer if isinstance(answer, str) else None
    stage = keys.get("fields") if isinstance(keys.get("fields"), dict) else {}
    target.times = stage.get("times") if stage.get("times") in ("plain", "periodic") else None
    target.cycle_length_ms = _optional(stage.get("cycle_length_ms"))
    target.warnings = [w for w in stage.get("warnings") or [] if isinstance(w, str)]
    target.early_meets_late = stage.get("early_meets_late") or None


def read_summary(path: str | Path) -> RunSummary:
    """The summary at `path` (an output folder's summary.json)."""
    path = Path(path)
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as error:
        raise SummaryError(f"{path} cannot be read: {error}") from error
    except RecursionError:
        raise SummaryError(f"{path} cannot be read: it is nested too deeply to be a summary") \
            from None
    schema = data.get("schema") if isinstance(data, dict) else None
    if schema != SCHEMA and schema not in _OLDER_SCHEMAS \
            or not isinstance(data.get("times"), list):
        raise SummaryError(f"{path} is not a summary of schema 1 or 2 with its analysed times")
    warnings = []
    if schema != SCHEMA:
        warnings.append(f"{path} is of schema {schema}, written by an older version: it holds "
                        "no answer in words, no cycles or ranks of the loops and no LAT offset")
    inputs = data.get("input") if isinstance(data.get("input"), dict) else {}
    settings = data.get("settings") if isinstance(data.get("settings"), dict) else {}
    times = []
    for entry in data["times"]:
        if not isinstance(entry, dict) or not isinstance(entry.get("time"), int):
            raise SummaryError(f"{path}: an entry of \"times\" has no analysed time")
        found = TimeFindings(
            time=entry["time"],
            loops=[_loop(loop) for loop in entry.get("loops", []) if isinstance(loop, dict)],
            focal_points=[FocalPoint(point=int(p.get("point", -1)), position=_place(p),
                                     arrows=int(p.get("arrows") or 0))
                          for p in entry.get("focal_points", []) if isinstance(p, dict)],
            focal_arrows=int(entry.get("focal_arrow_count") or 0))
        if "sources" in entry:
            _fields_of(found, entry)
        times.append(found)
    # A single map's fields keys are at the top, for the time they ran at.
    if "sources" in data:
        stage = data.get("fields") if isinstance(data.get("fields"), dict) else {}
        time = stage.get("time", times[0].time if times else 0)
        target = next((t for t in times if t.time == time), None)
        if target is not None:
            _fields_of(target, data)
    return RunSummary(path=path, schema=schema, settings=settings,
                      lat_offset_ms=_optional(inputs.get("lat_offset_ms")), times=times,
                      warnings=warnings)
