#!/usr/bin/env python3
"""Writes a demo cohort of synthetic maps with known answers and its sample sheet.

    make_demo.py --generator build/generate_case --out DIR [--cases N] [--broken]

Every case is a folder DIR/cases/<name>/ made by tools/generate_case (input/, command.txt,
answer.txt); DIR/cohort.csv lists them. The 20 cases mix single-map reentries and focal maps
of 300 to 600 points with cycle lengths of 200 to 320 ms and four reentries as time series,
whose rows add --fields 1 so that every window has its ranked sources; --cases N takes the first
N. --broken adds the case "broken-comma": a copy of the first case
whose map has a decimal comma in one line, which the engine refuses, and which has no answer.
"""

import argparse
import csv
import shutil
import subprocess
import sys
from pathlib import Path

# name, generate_case options. The kinds alternate so that the first few cases hold each kind.
CASES = [
    ("reentry-01", "--pattern reentry --points 500 --period 220 --seed 1"),
    ("focal-01", "--pattern focal --points 400 --period 300 --cv 0.8 --seed 1"),
    ("series-01", "--pattern reentry --series 1 --points 400 --period 220 --seed 7"),
    ("reentry-02", "--pattern reentry --points 400 --period 250 --seed 2"),
    ("focal-02", "--pattern focal --points 500 --period 300 --cv 0.6 --seed 2"),
    ("reentry-03", "--pattern reentry --points 600 --period 200 --seed 3"),
    ("focal-03", "--pattern focal --points 300 --period 250 --cv 1.0 --seed 3"),
    ("series-02", "--pattern reentry --series 1 --points 300 --period 250 --cycles 4 --seed 8"),
    ("reentry-04", "--pattern reentry --points 300 --period 280 --seed 4"),
    ("focal-04", "--pattern focal --points 400 --period 300 --orifices 0 --seed 4"),
    ("reentry-05", "--pattern reentry --points 500 --period 230 --orifices 1 --seed 5"),
    ("focal-05", "--pattern focal --points 450 --period 320 --cv 0.7 --seed 5"),
    ("reentry-06", "--pattern reentry --points 450 --period 260 --seed 6"),
    ("series-03", "--pattern reentry --series 1 --points 350 --period 200 --seed 9"),
    ("reentry-07", "--pattern reentry --points 550 --period 240 --seed 7"),
    ("focal-06", "--pattern focal --points 350 --period 280 --cv 0.9 --seed 6"),
    ("reentry-08", "--pattern reentry --points 350 --period 300 --seed 8"),
    ("reentry-09", "--pattern reentry --points 600 --period 210 --radius 22 --seed 9"),
    ("series-04", "--pattern reentry --series 1 --points 450 --period 240 --seed 10"),
    ("reentry-10", "--pattern reentry --points 400 --period 270 --radius 28 --seed 10"),
]

SHEET_HEADER = ["case", "folder", "mesh", "points", "period", "mode", "options", "lat_offset"]


def break_map(case):
    """Gives the map file of `case` a decimal comma in its fifth line."""
    options = (case / "command.txt").read_text(encoding="utf-8").split()
    map_file = case / "input" / options[options.index("--latfile") + 1]
    lines = map_file.read_text(encoding="utf-8").splitlines(keepends=True)
    label, numbers = lines[4].split(" : ", 1)
    lines[4] = label + " : " + numbers.replace(".", ",", 1)
    map_file.write_text("".join(lines), encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--generator", required=True, help="the generate_case program")
    parser.add_argument("--out", required=True, type=Path, help="the demo folder to write")
    parser.add_argument("--cases", type=int, default=len(CASES),
                        help=f"how many of the {len(CASES)} cases (default all)")
    parser.add_argument("--broken", action="store_true", help="add the broken case")
    args = parser.parse_args()
    if not 1 <= args.cases <= len(CASES):
        parser.error(f"--cases must lie between 1 and {len(CASES)}")
    cases_dir = args.out / "cases"
    cases_dir.mkdir(parents=True, exist_ok=True)
    rows = []
    for name, options in CASES[:args.cases]:
        folder = cases_dir / name
        if folder.exists():
            shutil.rmtree(folder)
        subprocess.run([args.generator, "--out", str(folder), *options.split()], check=True,
                       stdout=subprocess.DEVNULL)
        # A time series ranks the sources of each window only with --fields 1.
        sheet_options = "--fields 1" if "--series 1" in options else ""
        rows.append([name, f"cases/{name}", "", "", "", "", sheet_options])
    if args.broken:
        source, folder = cases_dir / CASES[0][0], cases_dir / "broken-comma"
        if folder.exists():
            shutil.rmtree(folder)
        shutil.copytree(source, folder)
        (folder / "answer.txt").unlink()
        break_map(folder)
        rows.append(["broken-comma", "cases/broken-comma"])
    with open(args.out / "cohort.csv", "w", encoding="utf-8", newline="") as stream:
        writer = csv.writer(stream, lineterminator="\n")
        writer.writerow(SHEET_HEADER)
        for row in rows:
            writer.writerow(row + [""] * (len(SHEET_HEADER) - len(row)))
    print(f"Wrote {len(rows)} cases and the sample sheet {args.out / 'cohort.csv'}")


if __name__ == "__main__":
    sys.exit(main())
