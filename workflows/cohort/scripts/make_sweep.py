#!/usr/bin/env python3
"""Writes the sample sheet of a parameter study: one map, run with every combination of the
values given.

    make_sweep.py --name NAME (--folder DIR | --mesh FILE --points FILE) --out SHEET
                  --vary KEY=VALUES [--vary KEY=VALUES ...] [--options TEXT] [--mode M]

KEY is "period" (the cycle length column) or the name of an engine option without its dashes
("minarrows", "coresep", ...). VALUES is a list ("5,6,8") or a whole-number range with its
step, both ends included ("200:600:50"). A row's name is NAME followed by each key and value
("reentry-period250-minarrows8"). --options are added to every row before the varied ones.
Paths are written absolute, so the sheet can lie anywhere.

    make_sweep.py --name reentry --folder examples/reentry --vary period=200:600:50 \\
        --out sweep.csv
"""

import argparse
import csv
import itertools
import shlex
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cohort  # noqa: E402


def values_of(text):
    """The values of "a,b,c" or "start:stop:step" (whole numbers, both ends included)."""
    if ":" in text:
        try:
            start, stop, step = (int(v) for v in text.split(":"))
        except ValueError:
            raise ValueError(f"{text!r} is not START:STOP:STEP in whole numbers") from None
        if step <= 0 or stop < start:
            raise ValueError(f"{text!r}: the step must be above 0 and STOP at least START")
        return [str(v) for v in range(start, stop + 1, step)]
    values = [v.strip() for v in text.split(",") if v.strip()]
    if not values:
        raise ValueError(f"{text!r} holds no value")
    return values


def sweep_rows(name, source, variations, options="", mode=""):
    """The sheet rows (dicts of the sheet's columns) of every combination of `variations`, a
    list of (key, values)."""
    keys = [key for key, _ in variations]
    rows = []
    for combination in itertools.product(*(values for _, values in variations)):
        case = "-".join([name] + [f"{k}{v}" for k, v in zip(keys, combination)])
        if not cohort.plain_name(case):
            raise ValueError(f"the case name {case!r} is not a plain name: choose other values")
        extra = shlex.split(options)
        period = ""
        for key, value in zip(keys, combination):
            if key == "period":
                period = value
            else:
                extra += [f"--{key}", value]
        rows.append({"case": case, **source, "period": period, "mode": mode,
                     "options": shlex.join(extra)})
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--name", required=True)
    parser.add_argument("--folder", type=Path)
    parser.add_argument("--mesh", type=Path)
    parser.add_argument("--points", type=Path)
    parser.add_argument("--vary", action="append", required=True, metavar="KEY=VALUES")
    parser.add_argument("--options", default="")
    parser.add_argument("--mode", default="")
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()
    if bool(args.folder) == bool(args.mesh and args.points):
        parser.error("give --folder, or --mesh and --points")
    source = ({"folder": str(args.folder.resolve())} if args.folder else
              {"mesh": str(args.mesh.resolve()), "points": str(args.points.resolve())})
    try:
        variations = []
        for text in args.vary:
            key, _, values = text.partition("=")
            key = key.strip().lstrip("-")
            if not key or not values or cohort.names_root(f"--{key}"):
                raise ValueError(f"--vary {text!r}: give KEY=VALUES with an option other "
                                 "than root")
            variations.append((key, values_of(values)))
        rows = sweep_rows(args.name, source, variations, args.options, args.mode)
    except ValueError as error:
        parser.error(str(error))
    with open(args.out, "w", encoding="utf-8", newline="") as stream:
        writer = csv.DictWriter(stream, fieldnames=cohort.COLUMNS, restval="",
                                lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)
    print(f"Wrote {len(rows)} cases to {args.out}")


if __name__ == "__main__":
    main()
