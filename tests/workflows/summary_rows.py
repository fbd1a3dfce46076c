"""What the rows of cohort_findings.csv must say about a run, read straight off its
summary.json with the json module (not through the reader the tables use), shared by the tests
of the tables and of the whole workflow."""

import math


def _number(text):
    value = float(text)
    return None if math.isnan(value) else value


def expected_rows(summary):
    """Per analysed time, the findings of `summary` (a parsed summary.json) in the form that
    table_findings() gives a row. A single map's ranked sources are at the top, a time series'
    in each entry of "times"."""
    rows = []
    for entry in summary["times"]:
        ranked = entry if "sources" in entry else summary if "sources" in summary else None
        top = ranked["top_source"] if ranked else None
        rows.append({
            "time": entry["time"],
            "loops": entry["loop_count"],
            "focal_points": entry["focal_point_count"],
            "loop_cycle_ms": [loop.get("cycle_ms") for loop in entry["loops"]],
            "top_kind": "" if ranked is None else top["kind"] if top else "none",
            "top": (top["x"], top["y"], top["z"]) if top else None,
            "top_score": top["score"] if top else None,
            "answer": (ranked or {}).get("answer") or "",
        })
    return rows


def table_findings(row):
    """The findings of a row of cohort_findings.csv (a csv.DictReader row), numbers parsed."""
    cycles = row["loop_cycle_ms"]
    return {
        "time": int(row["time"]),
        "loops": int(row["loops"]),
        "focal_points": int(row["focal_points"]),
        "loop_cycle_ms": [_number(v) for v in cycles.split(";")] if cycles else [],
        "top_kind": row["top_kind"],
        "top": tuple(float(row[f"top_{axis}"]) for axis in "xyz") if row["top_x"] else None,
        "top_score": _number(row["top_score"]) if row["top_score"] else None,
        "answer": row["answer"],
    }
