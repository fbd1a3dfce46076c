"""KAVRO front end.

    python3 main.py                               open the window
    python3 main.py --render ROOT OUT.png [--time T] [--size WIDTHxHEIGHT]
                  [--directions auto|on|off] [--layers focal,loops,roc|none]
                  [--surface fields|display]      draw a finished output folder into a PNG;
                                                  the run it is of goes to standard output,
                                                  warnings about the folder to standard error

The window runs the engine given with --engine, else the one named in KAVRO_ENGINE (the
launcher names the engine built beside it), else core/kavro-engine of the bundle this file
lies in, else kavro-engine on PATH.
"""

from __future__ import annotations

import argparse
import importlib
import re
import sys
from pathlib import Path

BUNDLE_FOLDER = Path(__file__).resolve().parent
# The modules lie beside this file, wherever it is started from.
sys.path.insert(0, str(BUNDLE_FOLDER))


# The Python modules the front end needs, and the Debian packages that bring them.
PACKAGES = {"numpy": "python3-numpy", "matplotlib": "python3-matplotlib", "tkinter": "python3-tk"}
_DIRECTIONS = {"auto": None, "on": True, "off": False}
# The names of the switchable layers on the command line (render.LAYERS), and the default.
_LAYER_NAMES = {"focal": "focal points", "loops": "loops", "roc": "ROC keys"}
_DEFAULT_LAYERS = "focal,loops"


def missing_modules(names) -> list[str]:
    """The modules of `names` that this interpreter cannot import."""
    missing = []
    for name in names:
        try:
            importlib.import_module(name)
        except ImportError:
            missing.append(name)
    return missing


def missing_text(missing: list[str]) -> str:
    """One line naming the missing modules and what installs them."""
    packages = " ".join(PACKAGES[name] for name in missing)
    return (f"the front end needs the Python module{'s' if len(missing) > 1 else ''} "
            f"{', '.join(missing)}, which {sys.executable} cannot import; on Debian or Ubuntu "
            f"install {packages} (sudo apt-get install {packages}), elsewhere run setup")


def _size(text: str) -> tuple[int, int]:
    match = re.fullmatch(r"(\d+)x(\d+)", text)
    if not match or int(match.group(1)) < 1 or int(match.group(2)) < 1:
        raise argparse.ArgumentTypeError(f"'{text}' is not WIDTHxHEIGHT in pixels")
    return int(match.group(1)), int(match.group(2))


def _layers(text: str) -> set[str]:
    names = [] if text == "none" else [name.strip() for name in text.split(",")]
    unknown = [name for name in names if name not in _LAYER_NAMES]
    if unknown or not names and text != "none":
        raise argparse.ArgumentTypeError(
            f"'{text}' is not a list of layers of {', '.join(_LAYER_NAMES)} (or none)")
    return {_LAYER_NAMES[name] for name in names}


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="main.py", description="KAVRO front end: run the engine and draw its results.")
    parser.add_argument("--render", nargs=2, metavar=("ROOT", "OUT_PNG"),
                        help="draw the results under ROOT/output into a PNG file, no window")
    parser.add_argument("--time", type=int,
                        help="with --render: the analysed time to draw (default: the first)")
    parser.add_argument("--size", type=_size, default=(1200, 900), metavar="WIDTHxHEIGHT",
                        help="with --render: image size in pixels (default 1200x900)")
    parser.add_argument("--directions", choices=sorted(_DIRECTIONS), default="auto",
                        help="with --render: propagation arrows (auto: only when no circuit "
                             "is shown)")
    parser.add_argument("--layers", type=_layers, default=_layers(_DEFAULT_LAYERS),
                        metavar="LIST",
                        help="with --render: the layers to draw beside the ranked sources, of "
                             "focal (the focal search's points), loops (the loops that are not "
                             "the answer) and roc (the ROC keys, where propagation turns "
                             f"sharply), or none (default: {_DEFAULT_LAYERS})")
    parser.add_argument("--surface", choices=["fields", "display"], default="fields",
                        help="with --render: colour the surface by the fields the sources were "
                             "ranked on (default; the display mesh when the run wrote none) or "
                             "by the display mesh's times")
    parser.add_argument("--engine", type=Path,
                        help="engine program to run (default: the bundle's, else PATH)")
    return parser


def _render(root: str, out: str, time: int | None, size: tuple[int, int],
            directions: bool | None, layers: set[str], surface: str) -> int:
    missing = missing_modules(["numpy", "matplotlib"])
    if missing:
        print(f"main.py: {missing_text(missing)}", file=sys.stderr)
        return 1
    import matplotlib
    matplotlib.use("Agg")
    from kavro_frontend.render import render_png
    from kavro_frontend.results import DISPLAY_MESH, FIELDS, ResultError, load_results
    try:
        results = load_results(root, time, FIELDS if surface == "fields" else DISPLAY_MESH)
        render_png(results, out, *size, directions=directions, layers=layers)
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
        return _render(args.render[0], args.render[1], args.time, args.size,
                       _DIRECTIONS[args.directions], args.layers, args.surface)
    if args.time is not None:
        parser.error("--time goes with --render")
    return _window(args.engine)


def _window(engine: Path | None) -> int:
    """Opens the window. A missing display or module is said in one line on standard error, and
    in a dialog as well when a window can show one."""
    missing = missing_modules(["numpy", "matplotlib", "tkinter"])
    if "tkinter" in missing:
        print(f"main.py: {missing_text(missing)}", file=sys.stderr)
        return 1
    import tkinter
    try:
        master = tkinter.Tk()
    except tkinter.TclError as error:
        if missing:
            print(f"main.py: {missing_text(missing)}", file=sys.stderr)
        else:
            print(f"main.py: cannot open the window: no display ({error}); draw the results "
                  "without a window with: python3 main.py --render ROOT OUT.png",
                  file=sys.stderr)
        return 1
    if missing:
        message = missing_text(missing)
        print(f"main.py: {message}", file=sys.stderr)
        from tkinter import messagebox
        master.withdraw()
        messagebox.showerror("KAVRO", message[0].upper() + message[1:] + ".", master=master)
        master.destroy()
        return 1
    from kavro_frontend.app import run_app
    return run_app(BUNDLE_FOLDER, engine, master)


if __name__ == "__main__":
    sys.exit(main())
