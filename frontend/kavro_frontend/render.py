"""Drawing one analysed time of a result folder in 3-D with matplotlib.

Works on a plain matplotlib Figure, so the same drawing goes into the window of the front end
and, without any window, into a PNG file.
"""

from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np
from matplotlib.figure import Figure

from .results import Results

LAT_COLOURMAP = "rainbow_r"
LOOP_COLOUR = "magenta"
FOCAL_COLOUR = "red"
DIRECTION_COLOUR = "dimgray"
NO_ACTIVATION_COLOUR = "lightgray"


@dataclass
class Drawing:
    """What was drawn, layer by layer (None or empty where the results hold nothing)."""
    axes: object
    surface: object = None  # points coloured by activation time
    inactive: object = None  # surface points without an activation time
    scar: object = None
    loops: list = field(default_factory=list)  # one closed path per loop
    cores: object = None
    focal: object = None  # arrows from each focal point to its partner
    directions: object = None
    roc: object = None
    colorbar: object = None


def _extent(results: Results) -> np.ndarray:
    """Length of the scene along x, y and z, none of them zero."""
    clouds = [a for a in (results.surface, results.points, results.scar) if len(a)]
    if not clouds:
        return np.ones(3)
    every = np.vstack(clouds)
    every = every[np.all(np.isfinite(every), axis=1)]
    if not len(every):
        return np.ones(3)
    extent = every.max(axis=0) - every.min(axis=0)
    return np.maximum(extent, 0.05 * max(float(extent.max()), 1e-9))


def _title(results: Results) -> str:
    kind = "Time series" if results.series else "Single map"
    where = f", window t = {results.time}" if results.series else ""
    return (f"{kind}{where}: {len(results.loops)} loop(s), "
            f"{len(results.focal)} focal source(s)")


def draw(fig: Figure, results: Results) -> Drawing:
    """Draws `results` into `fig` (cleared first) and returns what was drawn."""
    fig.clear()
    ax = fig.add_subplot(projection="3d")
    drawing = Drawing(axes=ax)
    extent = _extent(results)
    arrow = 0.04 * float(np.linalg.norm(extent))

    lat = results.surface_lat
    active = np.isfinite(lat)
    if active.any():
        xyz = results.surface[active]
        drawing.surface = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], c=lat[active],
                                     cmap=LAT_COLOURMAP, s=12, depthshade=False,
                                     label="activation time")
        drawing.colorbar = fig.colorbar(drawing.surface, ax=ax, shrink=0.7, pad=0.08,
                                        label="Activation time")
    # In a single map a point without activation is scar, drawn from the scar file below.
    if results.series and (~active).any():
        xyz = results.surface[~active]
        drawing.inactive = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2],
                                      color=NO_ACTIVATION_COLOUR, s=8, depthshade=False,
                                      label="no activation")
    if len(results.scar):
        s = results.scar
        drawing.scar = ax.scatter(s[:, 0], s[:, 1], s[:, 2], color="black", s=14,
                                  depthshade=False, label="scar")

    for number, loop in enumerate(results.loops):
        path = results.points[loop.nodes + loop.nodes[:1]]
        (line,) = ax.plot(path[:, 0], path[:, 1], path[:, 2], color=LOOP_COLOUR, linewidth=2,
                          label="loop" if number == 0 else None)
        drawing.loops.append(line)
    if results.loops:
        cores = np.array([loop.core for loop in results.loops])
        drawing.cores = ax.scatter(cores[:, 0], cores[:, 1], cores[:, 2], color=LOOP_COLOUR,
                                   marker="*", s=160, edgecolors="black", depthshade=False,
                                   label="loop centre")

    if results.focal:
        start = results.points[[key for key, _ in results.focal]]
        end = results.points[[partner for _, partner in results.focal]]
        d = end - start
        drawing.focal = ax.quiver(start[:, 0], start[:, 1], start[:, 2], d[:, 0], d[:, 1],
                                  d[:, 2], color=FOCAL_COLOUR, linewidth=2,
                                  arrow_length_ratio=0.15, label="focal source")

    if len(results.front_xyz):
        p, d = results.front_xyz, results.front_dir * arrow
        drawing.directions = ax.quiver(p[:, 0], p[:, 1], p[:, 2], d[:, 0], d[:, 1], d[:, 2],
                                       color=DIRECTION_COLOUR, linewidth=0.8,
                                       arrow_length_ratio=0.4, label="propagation")

    if len(results.roc):
        r = results.roc
        drawing.roc = ax.scatter(r[:, 0], r[:, 1], r[:, 2], color="white", edgecolors="black",
                                 linewidths=0.8, s=40, depthshade=False, label="ROC key")

    ax.set_box_aspect(extent)
    ax.set_title(_title(results))
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_zlabel("z")
    if ax.get_legend_handles_labels()[0]:
        ax.legend(loc="upper left", fontsize="small")
    return drawing


def render_png(results: Results, out_path, width: int, height: int, dpi: int = 100) -> None:
    """Draws `results` into a PNG file of exactly `width` x `height` pixels."""
    fig = Figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    draw(fig, results)
    fig.savefig(out_path, dpi=dpi, format="png")
