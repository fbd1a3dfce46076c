"""Drawing one analysed time of a result folder in 3-D with matplotlib.

Works on a plain matplotlib Figure, so the same drawing goes into the window of the front end
and, without any window, into a PNG file.

What is drawn, from the bottom up: the surface coloured by activation time (its triangles when
they are known, else its points) with a colour bar in ms, scar, the propagation directions (one
arrow per cell of ARROW_SPACING_MM at most; off by default when a loop is shown, so that the loop
stays in sight), the ROC keys, the focal points (one marker per distinct point), and above
everything the loops, thick, each with its centre marked. The title says in words what was
found.
"""

from __future__ import annotations

from dataclasses import dataclass, field

import numpy as np
from matplotlib import colormaps
from matplotlib import patheffects
from matplotlib.cm import ScalarMappable
from matplotlib.colors import Normalize, to_rgba
from matplotlib.figure import Figure
from mpl_toolkits.mplot3d.art3d import Poly3DCollection

from .results import Results

LAT_COLOURMAP = "rainbow_r"
LOOP_COLOUR = "#ff00ff"
FOCAL_COLOUR = "#ff0000"
DIRECTION_COLOUR = "#303030"
NO_ACTIVATION_COLOUR = "#b4b4b4"
SCAR_COLOUR = "black"
# At most one propagation arrow in every cube of this edge (mm).
ARROW_SPACING_MM = 6.0

# Drawing order: later layers lie above earlier ones whatever the view.
_Z_SURFACE, _Z_SCAR, _Z_DIRECTIONS, _Z_ROC, _Z_FOCAL, _Z_LOOPS, _Z_CORES = range(1, 8)
_LOOP_OUTLINE = [patheffects.Stroke(linewidth=7, foreground="black"), patheffects.Normal()]


@dataclass
class Drawing:
    """What was drawn, layer by layer (None or empty where the results hold nothing)."""
    axes: object
    surface: object = None  # triangles (Poly3DCollection) or points coloured by activation time
    inactive: object = None  # surface points without an activation time
    scar: object = None
    loops: list = field(default_factory=list)  # one closed path per loop
    cores: object = None
    focal: object = None  # one marker per distinct focal point
    directions: object = None
    direction_count: int = 0
    roc: object = None
    colorbar: object = None
    title: str = ""


def _counted(count: int, noun: str, plural: str | None = None) -> str:
    return f"{count} {noun if count == 1 else plural or noun + 's'}"


def _milliseconds(values: list[float]) -> str:
    low, high = round(min(values)), round(max(values))
    return f"cycle {low} ms" if low == high else f"cycles {low}-{high} ms"


def findings_text(results: Results) -> str:
    """What was found, in words: "1 reentrant circuit (cycle 220 ms), 19 focal points"."""
    circuits, cycles, focal = results.findings()
    circuit_text = ("no reentrant circuit" if circuits == 0
                    else _counted(circuits, "reentrant circuit"))
    if circuits and cycles:
        circuit_text += f" ({_milliseconds(cycles)})"
    focal_text = "no focal point" if focal == 0 else _counted(focal, "focal point")
    return f"{circuit_text}, {focal_text}"


def title_text(results: Results) -> str:
    where = (f"Time series, window t = {results.time} ms" if results.series else "Single map")
    source = " (summary.json)" if results.summary is not None else ""
    return f"{findings_text(results)}\n{where}{source}"


def _bounds(results: Results) -> tuple[np.ndarray, np.ndarray]:
    """The lowest and highest x, y and z of the scene, a little apart along every axis."""
    clouds = [a for a in (results.surface, results.points, results.scar) if len(a)]
    every = np.vstack(clouds) if clouds else np.zeros((0, 3))
    every = every[np.all(np.isfinite(every), axis=1)]
    if not len(every):
        return np.zeros(3), np.ones(3)
    low, high = every.min(axis=0), every.max(axis=0)
    extent = np.maximum(high - low, 0.05 * max(float((high - low).max()), 1e-9))
    middle = (low + high) / 2
    return middle - extent / 2, middle + extent / 2


def sparse_directions(xyz: np.ndarray, spacing: float = ARROW_SPACING_MM) -> np.ndarray:
    """Indices of the points that keep an arrow: the first one in every cube of edge `spacing`."""
    if not len(xyz):
        return np.zeros(0, dtype=int)
    cells = np.floor(xyz / spacing).astype(np.int64)
    _, first = np.unique(cells, axis=0, return_index=True)
    return np.sort(first)


def _shaded(colours: np.ndarray, faces: np.ndarray) -> np.ndarray:
    """Face colours darkened where a face turns away from a light above the viewer's left."""
    normals = np.cross(faces[:, 1] - faces[:, 0], faces[:, 2] - faces[:, 0])
    length = np.linalg.norm(normals, axis=1)
    normals = normals / np.where(length > 0, length, 1)[:, None]
    light = np.array([-0.4, -0.5, 0.77])
    # Both sides of a face are lit alike: the mesh's winding is not known.
    brightness = 0.55 + 0.45 * np.abs(normals @ (light / np.linalg.norm(light)))
    shaded = colours.copy()
    shaded[:, :3] *= brightness[:, None]
    return shaded


def _draw_surface(ax, fig, results: Results, drawing: Drawing) -> None:
    lat = results.surface_lat
    active = np.isfinite(lat)
    if not active.any() and results.triangles is None:
        return
    norm = Normalize(*(np.nanmin(lat), np.nanmax(lat)) if active.any() else (0, 1))
    cmap = colormaps[LAT_COLOURMAP]
    if results.triangles is not None and len(results.triangles):
        faces = results.surface[results.triangles]
        face_lat = lat[results.triangles].mean(axis=1)  # NaN when a corner has no time
        colours = cmap(norm(np.nan_to_num(face_lat)))
        colours[~np.isfinite(face_lat)] = to_rgba(NO_ACTIVATION_COLOUR)
        shaded = _shaded(colours, faces)
        # Edges in the colour of their face close the seams between the triangles.
        drawing.surface = Poly3DCollection(faces, facecolors=shaded, edgecolors=shaded,
                                           linewidths=0.3, zorder=_Z_SURFACE)
        ax.add_collection3d(drawing.surface)
        drawing.colorbar = fig.colorbar(ScalarMappable(norm=norm, cmap=cmap), ax=ax,
                                        shrink=0.7, pad=0.08, label="Activation time (ms)")
        return
    xyz = results.surface[active]
    drawing.surface = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], c=lat[active], cmap=cmap,
                                 norm=norm, s=12, depthshade=False, zorder=_Z_SURFACE)
    drawing.colorbar = fig.colorbar(drawing.surface, ax=ax, shrink=0.7, pad=0.08,
                                    label="Activation time (ms)")
    # In a single map a point without activation is scar, drawn from the scar file.
    if results.series and (~active).any():
        xyz = results.surface[~active]
        drawing.inactive = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2],
                                      color=NO_ACTIVATION_COLOUR, s=8, depthshade=False,
                                      zorder=_Z_SURFACE, label="no activation")


def _draw_loops(ax, results: Results, drawing: Drawing) -> None:
    if not results.loops:
        return
    cycles = [c for c in (results.cycle_length(loop) for loop in results.loops) if c is not None]
    label = _counted(len(results.loops), "reentrant circuit")
    if cycles:
        label += f", {_milliseconds(cycles)}"
    for number, loop in enumerate(results.loops):
        path = results.points[loop.nodes + loop.nodes[:1]]
        (line,) = ax.plot(path[:, 0], path[:, 1], path[:, 2], color=LOOP_COLOUR, linewidth=4,
                          solid_capstyle="round", zorder=_Z_LOOPS,
                          path_effects=_LOOP_OUTLINE, label=label if number == 0 else None)
        drawing.loops.append(line)
    cores = np.array([loop.core for loop in results.loops])
    drawing.cores = ax.scatter(cores[:, 0], cores[:, 1], cores[:, 2], color=LOOP_COLOUR,
                               marker="X", s=260, edgecolors="black", linewidths=1.5,
                               depthshade=False, zorder=_Z_CORES, label="circuit centre")


def draw(fig: Figure, results: Results, directions: bool | None = None) -> Drawing:
    """Draws `results` into `fig` (cleared first) and returns what was drawn. `directions`
    shows the propagation arrows; None shows them when no loop is drawn."""
    fig.clear()
    ax = fig.add_subplot(projection="3d", computed_zorder=False)
    drawing = Drawing(axes=ax)
    low, high = _bounds(results)

    _draw_surface(ax, fig, results, drawing)
    if len(results.scar):
        s = results.scar
        drawing.scar = ax.scatter(s[:, 0], s[:, 1], s[:, 2], color=SCAR_COLOUR, s=14,
                                  depthshade=False, zorder=_Z_SCAR, label="scar")

    if directions is None:
        directions = not results.loops
    if directions and len(results.front_xyz):
        keep = sparse_directions(results.front_xyz)
        length = 0.8 * ARROW_SPACING_MM
        p, d = results.front_xyz[keep], results.front_dir[keep] * length
        drawing.directions = ax.quiver(p[:, 0], p[:, 1], p[:, 2], d[:, 0], d[:, 1], d[:, 2],
                                       color=DIRECTION_COLOUR, linewidth=1.0,
                                       arrow_length_ratio=0.35, zorder=_Z_DIRECTIONS,
                                       label="propagation direction")
        drawing.direction_count = len(keep)

    if len(results.roc):
        r = results.roc
        drawing.roc = ax.scatter(r[:, 0], r[:, 1], r[:, 2], color="white", edgecolors="black",
                                 linewidths=0.8, s=40, depthshade=False, zorder=_Z_ROC,
                                 label="ROC key")

    focal = results.focal_points()
    if focal:
        f = results.points[focal]
        drawing.focal = ax.scatter(f[:, 0], f[:, 1], f[:, 2], color=FOCAL_COLOUR, marker="^",
                                   s=110, edgecolors="black", linewidths=1.2, depthshade=False,
                                   zorder=_Z_FOCAL, label=_counted(len(focal), "focal point"))

    _draw_loops(ax, results, drawing)

    # A surface does not widen the axes by itself: they are set to the scene.
    ax.set_xlim(low[0], high[0])
    ax.set_ylim(low[1], high[1])
    ax.set_zlim(low[2], high[2])
    ax.set_box_aspect(high - low)
    drawing.title = title_text(results)
    ax.set_title(drawing.title, fontsize="large")
    ax.set_xlabel("x (mm)")
    ax.set_ylabel("y (mm)")
    ax.set_zlabel("z (mm)")
    handles, labels = ax.get_legend_handles_labels()
    if handles:
        # The findings first, in the order of the title.
        first = ("reentrant", "circuit centre", "focal point")
        order = sorted(range(len(labels)), key=lambda k: next(
            (i for i, word in enumerate(first) if word in labels[k]), len(first)))
        ax.legend([handles[k] for k in order], [labels[k] for k in order], loc="upper left",
                  fontsize="small")
    return drawing


def render_png(results: Results, out_path, width: int, height: int, dpi: int = 100,
               directions: bool | None = None) -> Drawing:
    """Draws `results` into a PNG file of exactly `width` x `height` pixels."""
    fig = Figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    drawing = draw(fig, results, directions)
    fig.savefig(out_path, dpi=dpi, format="png")
    return drawing
