#!/usr/bin/env python3
"""Compares a cohort's findings with the known answers of its synthetic cases.

    check_answers.py --sheet cohort.csv --findings RESULTS/cohort_findings.csv [--tolerance MM]

A case folder made by tools/generate_case holds answer.txt: "axis cx cy cz" for a reentry
around the vertical line through (cx, cy), "focus x y z" for a focal source. A case matches
when every analysed time of it completed with a top source (rank 1 of the engine's ranked
sources, as the findings table has it from summary.json) of the right kind (a circuit for a
reentry, a focal source for a focus) that lies within the tolerance of the answer: the
circuit's distance from the axis, the focal source's from the focus. A time without ranked
sources (a time series run without --fields 1) does not match. Cases without answer.txt are
left out. Exits with status 1 when a case with an answer does not match.
"""

import argparse
import csv
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cohort  # noqa: E402

DEFAULT_TOLERANCE = 8.0  # mm, a third of the demo chamber's radius


def read_answer(folder):
    path = Path(folder) / "answer.txt"
    if not path.is_file():
        return None
    kind, *numbers = path.read_text(encoding="utf-8").split()
    return kind, [float(v) for v in numbers[:3]]


def miss(row, kind, point):
    """The distance of the row's top source from the answer, or the reason it has none."""
    if row["status"] != "complete":
        return f"{row['failed_stage']} failed"
    wanted = {"axis": "circuit", "focus": "focal"}[kind]
    if not row["top_kind"]:
        return f"no ranked sources at t={row['time']} (the fields stage did not run)"
    if row["top_kind"] != wanted:
        return f"top source at t={row['time']} is {row['top_kind']}, not {wanted}"
    top = [float(row[f"top_{axis}"]) for axis in "xyz"]
    if kind == "axis":
        return math.dist(top[:2], point[:2])
    return math.dist(top, point)


def check(sheet, findings, tolerance=DEFAULT_TOLERANCE):
    """(case, matches, text) for every case of the sheet with a known answer."""
    cases, _, _ = cohort.read_sheet(sheet)
    with open(findings, encoding="utf-8", newline="") as stream:
        rows = list(csv.DictReader(stream))
    results = []
    for case in cases.values():
        answer = read_answer(case.folder) if case.folder else None
        if answer is None:
            continue
        kind, point = answer
        own = [row for row in rows if row["case"] == case.name]
        if not own:
            results.append((case.name, False, "not in the findings table"))
            continue
        misses = [miss(row, kind, point) for row in own]
        reasons = [m for m in misses if isinstance(m, str)]
        where = f"{kind} ({', '.join(f'{v:g}' for v in point)})"
        if reasons:
            results.append((case.name, False, f"{where}: {reasons[0]}"))
            continue
        worst = max(misses)
        times = f" in {len(own)} windows" if len(own) > 1 else ""
        text = f"{where}: top source{times} at most {worst:.1f} mm from it"
        results.append((case.name, worst <= tolerance, text))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sheet", required=True)
    parser.add_argument("--findings", required=True)
    parser.add_argument("--tolerance", type=float, default=DEFAULT_TOLERANCE,
                        help=f"mm (default {DEFAULT_TOLERANCE:g})")
    args = parser.parse_args()
    results = check(args.sheet, args.findings, args.tolerance)
    width = max((len(name) for name, _, _ in results), default=4)
    for name, matches, text in results:
        print(f"  {name:<{width}}  {'match' if matches else 'MISS '}  {text}")
    matched = sum(1 for _, matches, _ in results if matches)
    print(f"{matched} of {len(results)} cases with a known answer match it "
          f"(within {args.tolerance:g} mm)")
    return 0 if matched == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
