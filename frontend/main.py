"""KAVRO front end.

    python3 main.py                               open the window
    python3 main.py --render ROOT OUT.png [--time T] [--size WIDTHxHEIGHT]
                                                  draw a finished output folder into a PNG;
                                                  the run it is of goes to standard output,
                                                  warnings about the folder to standard error

The window runs the engine: core/kavro-engine of the bundle this file lies in, else
kavro-engine on PATH, or the program given with --engine.
"""

from __future__ import annotations

import argparse
import re
import sys
from pathlib import Path

BUNDLE_FOLDER = Path(__file__).resolve().parent
# The modules lie beside this file, wherever it is started from.
sys.path.insert(0, str(BUNDLE_FOLDER))


def _size(text: str) -> tuple[int, int]:
    match = re.fullmatch(r"(\d+)x(\d+)", text)
    if not match or int(match.group(1)) < 1 or int(match.group(2)) < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not WIDTHxHEIGHT in pixels")
    return int(match.group(1)), int(match.group(2))


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="main.py", description="KAVRO front end: run the engine and draw its results.")
    parser.add_argument("--render", nargs=2, metavar=("ROOT", "OUT_PNG"),
                        help="draw the results under ROOT/output into a PNG file, no window")
    parser.add_argument("--time", type=int,
                        help="with --render: the analysed time to draw (default: the first)")
    parser.add_argument("--size", type=_size, default=(1200, 900), metavar="WIDTHxHEIGHT",
                        help="with --render: image size in pixels (default 1200x900)")
    parser.add_argument("--engine", type=Path,
                        help="engine program to run (default: the bundle's, else PATH)")
    return parser


def _render(root: str, out: str, time: int | None, size: tuple[int, int]) -> int:
    import matplotlib
    matplotlib.use("Agg")
    from kavro_frontend.render import render_png
    from kavro_frontend.results import ResultError, load_results
    try:
        results = load_results(root, time)
        render_png(results, out, *size)
        if results.run_line:
            print(results.run_line)
        for warning in results.warnings:
            print(f"main.py: warning: {warning}", file=sys.stderr)
    except ResultError as error:
        print(f"main.py: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"main.py: cannot write {out}: {error.strerror}", file=sys.stderr)
        return 2
    return 0


def main(argv: list[str] | None = None) -> int:
    parser = _parser()
    args = parser.parse_args(argv)
    if args.render:
        return _render(args.render[0], args.render[1], args.time, args.size)
    if args.time is not None:
        parser.error("--time goes with --render")
    from kavro_frontend.app import run_app
    return run_app(BUNDLE_FOLDER, args.engine)


if __name__ == "__main__":
    sys.exit(main())
