"""Drawing one analysed time of a result folder in 3-D with matplotlib.

Works on a plain matplotlib Figure, so the same drawing goes into the window of the front end
and, without any window, into a PNG file.

The answer first: every ranked source of the run is marked on the surface with its rank number,
rank 1 (the answer) larger and in its own colour, with a circuit's path round it, and the title
is the answer in words as the run wrote it (summary.json; in a time series the window's). Below
it the context: single map or window, how the times were read, what the searches found.

What is drawn, from the bottom up: the surface coloured by activation time, the times the sources
were ranked on (the fields of the run; the display mesh's times on request), shown as the mapping
system shows them for an imported map, with a colour bar in ms: its triangles when they are known,
else its points as overlapping discs painted back to front, so that the far side never shows
through the near one; scar; the propagation directions (one arrow per cell of ARROW_SPACING_MM at
most; off by default when a circuit is shown, so that it stays in sight); then the layers, each of
which can be switched: the ROC keys (off by default), the focal points of the focal search, the
loops of the loop search that are not the answer; and above everything the ranked sources. Points,
markers and loops that the surface hides in the current view are left out (a ranked focal source is
drawn faint), whichever way the view is turned; the ranked circuits and the answer's path stay in
sight (a circuit's centre may lie inside the chamber).
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np
from matplotlib import artist, colormaps, patheffects
from matplotlib.cm import ScalarMappable
from matplotlib.collections import PathCollection
from matplotlib.colors import Normalize, to_rgba, to_rgba_array
from matplotlib.figure import Figure
from mpl_toolkits.mplot3d import proj3d
from mpl_toolkits.mplot3d.art3d import Line3D, Path3DCollection, Poly3DCollection

from .results import FIELDS, Results

LAT_COLOURMAP = "rainbow_r"
# Rank 1, the answer: its marker and a circuit's path. Not a colour of the map's colour scale.
ANSWER_COLOUR = "#ff00ff"
# The sources ranked below it, and the loops of the search that are not the answer.
RANKED_COLOUR = "#ffb3ff"
LOOP_COLOUR = RANKED_COLOUR
FOCAL_COLOUR = "#ff0000"
ROC_COLOUR = "white"
DIRECTION_COLOUR = "#303030"
NO_ACTIVATION_COLOUR = "#b4b4b4"
SCAR_COLOUR = "black"
# At most one propagation arrow in every cube of this edge (mm).
ARROW_SPACING_MM = 6.0

# The layers that can be switched, and those shown unless asked otherwise.
FOCAL_LAYER = "focal points"
LOOPS_LAYER = "loops"
ROC_LAYER = "ROC keys"
LAYERS = (FOCAL_LAYER, LOOPS_LAYER, ROC_LAYER)
DEFAULT_LAYERS = frozenset({FOCAL_LAYER, LOOPS_LAYER})
# What a ROC key is, as the engine marks them (src/front/rocScan.cpp).
ROC_MEANING = "ROC key: the propagation direction turns by more than 100° within 15 mm ahead"

# A point cloud's discs: this many times the spacing of its points across, so that each
# overlaps its neighbours and no gap between the near points lets a far one show.
SPLAT_COVER = 1.6
# The view without an answer, matplotlib's (elevation, azimuth in degrees); a view that faces
# the answer is turned this far off the line to it, and no higher than _MAX_ELEVATION.
DEFAULT_VIEW = (30.0, -60.0)
_VIEW_TURN = (15.0, -25.0)
_MAX_ELEVATION = 60.0

# Drawing order: later layers lie above earlier ones whatever the view.
(_Z_SURFACE, _Z_SCAR, _Z_DIRECTIONS, _Z_ROC, _Z_FOCAL, _Z_LOOPS, _Z_ANSWER_PATH, _Z_RANKED,
 _Z_ANSWER, _Z_LABELS) = range(1, 11)
_OUTLINE = [patheffects.Stroke(linewidth=7, foreground="black"), patheffects.Normal()]


@dataclass
class Drawing:
    """What was drawn, layer by layer (None or empty where the results hold nothing or the layer
    is off)."""
    axes: object
    surface: object = None  # triangles (Poly3DCollection) or points coloured by activation time
    surface_values: np.ndarray | None = None  # the time shown at each surface point, NaN: none
    inactive_count: int = 0  # surface points drawn without an activation time
    scar: object = None
    answer: object = None  # the marker of rank 1
    answer_path: object = None  # the path of a rank-1 circuit
    ranked: object = None  # the markers of ranks 2 and below
    labels: list = field(default_factory=list)  # the rank numbers, best first
    loops: list = field(default_factory=list)  # one closed path per loop that is not the answer
    focal: object = None  # one marker per distinct focal point of the search
    directions: object = None
    direction_count: int = 0
    roc: object = None
    colorbar: object = None
    title: str = ""  # the answer in words
    subtitle: str = ""  # which map or window, how it was read, what the searches found
    view: tuple[float, float] = DEFAULT_VIEW  # elevation and azimuth (degrees)


def _counted(count: int, noun: str, plural: str | None = None) -> str:
    return f"{count} {noun if count == 1 else plural or noun + 's'}"


def _milliseconds(values: list[float]) -> str:
    low, high = round(min(values)), round(max(values))
    return f"cycle {low} ms" if low == high else f"cycles {low}-{high} ms"


def findings_text(results: Results) -> str:
    """The searches' findings counted in words, for a run without an answer in words:
    "1 reentrant circuit (cycle 220 ms), 19 focal points"."""
    found = results.findings
    cycles = [loop.cycle_ms for loop in found.loops if loop.cycle_ms is not None]
    circuits = len(found.loops)
    circuit_text = ("no reentrant circuit" if circuits == 0
                    else _counted(circuits, "reentrant circuit"))
    if circuits and cycles:
        circuit_text += f" ({_milliseconds(cycles)})"
    focal = len(found.focal_points)
    focal_text = "no focal point" if focal == 0 else _counted(focal, "focal point")
    return f"{circuit_text}, {focal_text}"


def title_text(results: Results) -> str:
    """The answer in words as the run wrote it, else the searches' findings counted."""
    return results.findings.answer or findings_text(results)


def subtitle_text(results: Results) -> str:
    found = results.findings
    parts = [f"Time series, window t = {results.time} ms" if results.series else "Single map"]
    if found.times:
        parts.append(f"{found.times} times" + (f", cycle {found.cycle_length_ms:g} ms"
                                               if found.cycle_length_ms else ""))
    if found.answer:
        parts.append(f"the searches found {_counted(len(found.loops), 'loop')} and "
                     f"{_counted(len(found.focal_points), 'focal point')}")
    if results.summary is None:
        parts.append("counted from the result files (no summary.json)")
    elif not found.fields:
        parts.append("no ranked sources (the fields stage did not run)")
    elif found.answer is None:
        parts.append("summary.json of an older version: no answer in words")
    return "; ".join(parts)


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


def point_spacing(xyz: np.ndarray, sample: int = 400) -> float:
    """How far apart the points lie (mm): the 90th percentile of the distance from a point to its
    nearest other point, over up to `sample` points spread over the cloud."""
    xyz = xyz[np.all(np.isfinite(xyz), axis=1)]
    if len(xyz) < 2:
        return 1.0
    chosen = xyz[np.linspace(0, len(xyz) - 1, min(sample, len(xyz))).astype(int)]
    nearest = []
    for start in range(0, len(chosen), 100):
        part = chosen[start:start + 100]
        distances = np.linalg.norm(part[:, None, :] - xyz[None, :, :], axis=2)
        distances[distances == 0] = np.inf
        nearest.append(distances.min(axis=1))
    found = np.concatenate(nearest)
    found = found[np.isfinite(found)]
    return float(np.percentile(found, 90)) if len(found) else 1.0


def answer_view(results: Results, low: np.ndarray, high: np.ndarray) -> tuple[float, float]:
    """The elevation and azimuth (degrees) of a view that faces the answer: a focal source from
    the side of the scene where it lies, a circuit along the axis it turns around (from the side
    of its centre, else from above); turned a little off that line, so that the view keeps its
    depth. The default view without an answer."""
    top = results.findings.top_source
    if top is None:
        return DEFAULT_VIEW
    centre = (low + high) / 2
    direction = np.asarray(top.position, dtype=float) - centre
    path = _answer_path(results)
    if path is not None and len(path) > 3:
        ring = path[:-1] - path[:-1].mean(axis=0)
        axis = np.linalg.svd(ring, full_matrices=False)[2][-1]
        side = direction if np.linalg.norm(direction) > 0.1 * np.linalg.norm(high - low) \
            else np.array([0.0, 0.0, 1.0])
        direction = axis if axis @ side >= 0 else -axis
    if not np.all(np.isfinite(direction)) or not np.any(direction):
        return DEFAULT_VIEW
    elevation = math.degrees(math.atan2(direction[2], math.hypot(direction[0], direction[1])))
    azimuth = math.degrees(math.atan2(direction[1], direction[0]))
    return (float(np.clip(elevation + _VIEW_TURN[0], -_MAX_ELEVATION, _MAX_ELEVATION)),
            azimuth + _VIEW_TURN[1])


def eye_direction(axes) -> np.ndarray:
    """The unit vector from the scene towards the viewer of 3-D axes (data space, whose axes the
    drawing keeps at one scale)."""
    elevation, azimuth = np.radians(axes.elev), np.radians(axes.azim)
    return np.array([np.cos(elevation) * np.cos(azimuth), np.cos(elevation) * np.sin(azimuth),
                     np.sin(elevation)])


def _screen(axes, xyz: np.ndarray) -> np.ndarray:
    """Display pixels of 3-D points in the axes' current projection."""
    if not len(xyz):
        return np.zeros((0, 2))
    x, y, _ = proj3d.proj_transform(xyz[:, 0], xyz[:, 1], xyz[:, 2], axes.M)
    return axes.transData.transform(np.column_stack([x, y]))


def _pixels_per_mm(axes, centre: np.ndarray) -> float:
    """How many pixels a millimetre in the plane of the screen spans at `centre`."""
    ends = _screen(axes, np.vstack([centre, centre + np.eye(3)]))
    jacobian = (ends[1:] - ends[0]).T  # 2 x 3
    return float(np.linalg.svd(jacobian, compute_uv=False)[0])


class _Occlusion:
    """Which points the surface hides in the current view. With triangles: those behind a
    triangle that covers them on the screen (nearer the viewer there by more than a tolerance).
    Without: those with a surface point in front of them (nearer by more than `depth_mm`) within
    the radius of its disc on the screen (SPLAT_COVER / 2 times the points' spacing), as the discs
    are painted. The projection of the surface is kept per view."""

    def __init__(self, axes, surface: np.ndarray, triangles: np.ndarray | None,
                 spacing_mm: float):
        self.axes = axes
        self.surface = np.asarray(surface, dtype=float)
        self.triangles = None
        if triangles is not None and len(triangles):
            finite = np.all(np.isfinite(self.surface[triangles]), axis=(1, 2))
            self.triangles = triangles[finite]
        else:
            self.surface = self.surface[np.all(np.isfinite(self.surface), axis=1)]
        self.spacing_mm = spacing_mm
        self.depth_mm = (max(1.0, 0.25 * spacing_mm) if self.triangles is not None
                         else max(3.0, 1.5 * spacing_mm))
        self._key = None

    def _project(self):
        key = (self.axes.M.tobytes(), tuple(self.axes.bbox.bounds))
        if key == self._key:
            return
        self._key = key
        self._pixels = _screen(self.axes, self.surface)
        self._depth = -(self.surface @ eye_direction(self.axes))
        if self.triangles is not None:
            corners = self._pixels[self.triangles]  # f x 3 x 2
            self._low, self._high = corners.min(axis=1), corners.max(axis=1)
            self._origin = corners[:, 0]
            self._edges = (corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
            e1, e2 = self._edges
            self._area = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
            self._corner_depth = self._depth[self.triangles]
        else:
            centre = self.surface.mean(axis=0) if len(self.surface) else np.zeros(3)
            self._reach = 0.5 * SPLAT_COVER * self.spacing_mm * _pixels_per_mm(self.axes,
                                                                                centre)

    def _behind_a_triangle(self, pixel: np.ndarray, depth: float) -> bool:
        near = np.all((self._low <= pixel) & (pixel <= self._high), axis=1)
        near &= np.abs(self._area) > 1e-12
        if not near.any():
            return False
        e1, e2 = self._edges[0][near], self._edges[1][near]
        offset = pixel - self._origin[near]
        area = self._area[near]
        # Barycentric coordinates of the pixel in each triangle on the screen.
        b = (offset[:, 0] * e2[:, 1] - offset[:, 1] * e2[:, 0]) / area
        c = (e1[:, 0] * offset[:, 1] - e1[:, 1] * offset[:, 0]) / area
        inside = (b >= 0) & (c >= 0) & (b + c <= 1)
        corner = self._corner_depth[near]
        there = corner[:, 0] + b * (corner[:, 1] - corner[:, 0]) + c * (corner[:, 2] - corner[:, 0])
        return bool(np.any(inside & (there < depth - self.depth_mm)))

    def hidden(self, xyz: np.ndarray) -> np.ndarray:
        xyz = np.asarray(xyz, dtype=float).reshape(-1, 3)
        if not len(self.surface) or not len(xyz):
            return np.zeros(len(xyz), dtype=bool)
        self._project()
        pixels = _screen(self.axes, xyz)
        depth = -(xyz @ eye_direction(self.axes))
        hidden = np.zeros(len(xyz), dtype=bool)
        for k in range(len(xyz)):
            if self.triangles is not None:
                hidden[k] = self._behind_a_triangle(pixels[k], depth[k])
            else:
                near = np.sum((self._pixels - pixels[k]) ** 2, axis=1) <= self._reach ** 2
                hidden[k] = bool(np.any(self._depth[near] < depth[k] - self.depth_mm))
        return hidden


class _Splats(Path3DCollection):
    """The points of a surface without triangles as discs SPLAT_COVER times their spacing across
    in the current view, painted back to front (a Path3DCollection sorts its points by depth at
    every drawing), so that the near side covers the far side."""

    def keep_covering(self, spacing_mm: float, centre: np.ndarray) -> None:
        self.spacing_mm = spacing_mm
        self.centre = centre

    def do_3d_projection(self):
        across = SPLAT_COVER * self.spacing_mm * _pixels_per_mm(self.axes, self.centre)
        points = across * 72.0 / self.figure.dpi
        self.set_sizes([points ** 2])
        return super().do_3d_projection()


class _Hideable(Path3DCollection):
    """Markers that the surface hides in the current view are left out (`faint` > 0: drawn with
    that opacity instead), with the texts that label them; only those of `tested` (all when
    None) are tested."""

    def hide_behind(self, occlusion: _Occlusion, xyz: np.ndarray, faint: float = 0.0,
                    labels=(), tested: np.ndarray | None = None) -> None:
        self.occlusion, self.xyz, self.faint, self.labels = occlusion, xyz, faint, list(labels)
        self.tested = np.ones(len(xyz), dtype=bool) if tested is None else np.asarray(tested)
        # The colours as given, not yet in the order of depth.
        self.face = to_rgba_array(PathCollection.get_facecolor(self))
        self.edge = to_rgba_array(PathCollection.get_edgecolor(self))
        self.hidden = np.zeros(len(xyz), dtype=bool)

    def _alpha_of(self, colours: np.ndarray, hidden: np.ndarray) -> np.ndarray:
        colours = np.repeat(colours, len(hidden), axis=0) if len(colours) == 1 else colours.copy()
        colours[hidden, 3] *= self.faint
        return colours

    def do_3d_projection(self):
        if hasattr(self, "occlusion"):
            self.hidden = np.zeros(len(self.xyz), dtype=bool)
            if self.tested.any():
                self.hidden[self.tested] = self.occlusion.hidden(self.xyz[self.tested])
            self.set_facecolor(self._alpha_of(self.face, self.hidden))
            self.set_edgecolor(self._alpha_of(self.edge, self.hidden))
            for label, hidden in zip(self.labels, self.hidden):
                label.set_alpha(self.faint if hidden else 1.0)
                label.set_visible(not hidden or self.faint > 0)
        return super().do_3d_projection()


def _hideable(ax, occlusion: _Occlusion, xyz: np.ndarray, faint: float = 0.0, labels=(),
              tested: np.ndarray | None = None, **style) -> _Hideable:
    markers = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], depthshade=False, **style)
    markers.__class__ = _Hideable
    markers.hide_behind(occlusion, xyz, faint, labels, tested)
    return markers


class _HideableLine(Line3D):
    """A path whose nodes the surface hides in the current view are left out, with the segments
    that meet them."""

    def hide_behind(self, occlusion: _Occlusion) -> None:
        self.occlusion = occlusion
        self.hidden = np.zeros(len(self._verts3d[0]), dtype=bool)

    @artist.allow_rasterization
    def draw(self, renderer):
        shown = self._verts3d
        nodes = np.column_stack([np.asarray(v, dtype=float) for v in shown])
        self.hidden = self.occlusion.hidden(nodes)
        if self.hidden.any():
            nodes = nodes.copy()
            nodes[self.hidden] = np.nan
            self._verts3d = tuple(nodes.T)
        try:
            super().draw(renderer)
        finally:
            self._verts3d = shown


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


def shown_times(results: Results) -> tuple[np.ndarray, str]:
    """The activation time shown at each surface point and the colour bar's label. An imported
    map's times are shown as the mapping system shows them: the time minus the offset the import
    added (not a time series' fields, which count from the window start)."""
    lat = results.surface_lat
    relative = results.series and results.surface_times == FIELDS
    label = "Activation time since the window start (ms)" if relative else "Activation time (ms)"
    if results.surface_times != FIELDS and results.has_fields:
        label = label.replace("Activation time", "Activation time of the display mesh")
    offset = results.lat_offset_ms
    if offset and not relative:
        lat = lat - offset
        label = label.replace("(ms)", f"on the mapping system (ms)\n(analysed time \u2212 "
                                      f"{offset:g} ms)")
    return lat, label


def _draw_surface(ax, fig, results: Results, drawing: Drawing, spacing: float) -> None:
    lat, label = shown_times(results)
    active = np.isfinite(lat)
    if not active.any() and results.triangles is None:
        return
    norm = Normalize(*(np.nanmin(lat), np.nanmax(lat)) if active.any() else (0, 1))
    cmap = colormaps[LAT_COLOURMAP]
    scale = ScalarMappable(norm=norm, cmap=cmap)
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
        drawing.surface_values = face_lat
        drawing.inactive_count = int((~np.isfinite(face_lat)).sum())
    else:
        # In a single map's display mesh a point without activation is scar, drawn from the scar
        # file; elsewhere it is drawn grey among the others.
        keep = active if (not results.series and results.surface_times != FIELDS) \
            else np.ones(len(lat), dtype=bool)
        keep &= np.all(np.isfinite(results.surface), axis=1)
        xyz, values = results.surface[keep], lat[keep]
        colours = cmap(norm(np.nan_to_num(values)))
        colours[~np.isfinite(values)] = to_rgba(NO_ACTIVATION_COLOUR)
        drawing.surface = ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], c=colours, marker="o",
                                     linewidths=0, depthshade=False, zorder=_Z_SURFACE)
        drawing.surface.__class__ = _Splats
        drawing.surface.keep_covering(spacing, xyz.mean(axis=0) if len(xyz) else np.zeros(3))
        drawing.surface_values = values
        drawing.inactive_count = int((~np.isfinite(values)).sum())
    if drawing.inactive_count:
        ax.plot([], [], [], linestyle="none", marker="o", color=NO_ACTIVATION_COLOUR,
                label="no activation time")
    drawing.colorbar = fig.colorbar(scale, ax=ax, shrink=0.7, pad=0.08, label=label)


def _closed(path) -> np.ndarray:
    path = np.asarray(path, dtype=float).reshape(-1, 3)
    return np.vstack([path, path[:1]]) if len(path) else path


def _draw_loops(ax, results: Results, drawing: Drawing, occlusion: _Occlusion) -> None:
    """The loops of the loop search that are not the answer: thinner, in the colour of the lower
    ranks, left out where the surface hides them."""
    found = results.findings
    others = [loop for loop in found.loops if loop.rank != 1]
    if not others:
        return
    ranked = found.fields and bool(found.sources)
    label = (_counted(len(others), "other loop") + " of the loop search" if ranked
             else _counted(len(others), "loop") + " of the loop search (not ranked)")
    cycles = [loop.cycle_ms for loop in others if loop.cycle_ms is not None]
    if cycles:
        label += f", {_milliseconds(cycles)}"
    outline = [patheffects.Stroke(linewidth=4.5, foreground="black"), patheffects.Normal()]
    for number, loop in enumerate(others):
        path = _closed(loop.node_positions)
        (line,) = ax.plot(path[:, 0], path[:, 1], path[:, 2], color=LOOP_COLOUR, linewidth=2.5,
                          solid_capstyle="round", zorder=_Z_LOOPS, path_effects=outline,
                          label=label if number == 0 else None)
        line.__class__ = _HideableLine
        line.hide_behind(occlusion)
        drawing.loops.append(line)


def _answer_path(results: Results) -> np.ndarray | None:
    """The path round a rank-1 circuit: its own, else that of the loop it is."""
    top = results.findings.top_source
    if top is None or top.kind != "circuit":
        return None
    path = top.path
    if not path and top.loop is not None and 0 <= top.loop < len(results.findings.loops):
        path = results.findings.loops[top.loop].node_positions
    return _closed(path) if path else None


def _draw_sources(ax, results: Results, drawing: Drawing, occlusion: _Occlusion) -> None:
    """Every ranked source with its rank number; rank 1 the most prominent. A focal source lies
    on the surface and is drawn faint where the surface hides it; a circuit's place is the centre
    of its path, which may lie inside the chamber, and stays in sight."""
    sources = [s for s in results.findings.sources if np.all(np.isfinite(s.position))]
    if not sources:
        return
    top, rest = sources[0], sources[1:]
    path = _answer_path(results) if top.rank == 1 else None
    if path is not None:
        (drawing.answer_path,) = ax.plot(path[:, 0], path[:, 1], path[:, 2],
                                         color=ANSWER_COLOUR, linewidth=4,
                                         solid_capstyle="round", zorder=_Z_ANSWER_PATH,
                                         path_effects=_OUTLINE)
    label_style = dict(ha="center", va="center", fontweight="bold", zorder=_Z_LABELS)
    top_label = ax.text(*top.position, str(top.rank), color="white", fontsize=11, **label_style)
    drawing.labels.append(top_label)
    kind = "reentrant circuit" if top.kind == "circuit" else "focal source"
    answer_label = f"{top.rank}: {kind}, the answer" + (" (its path)" if path is not None
                                                        else "")
    drawing.answer = _hideable(ax, occlusion, np.array([top.position]), faint=0.35,
                               labels=[top_label], tested=[top.kind == "focal"],
                               color=ANSWER_COLOUR, marker="o", s=520, edgecolors="black",
                               linewidths=2, zorder=_Z_ANSWER, label=answer_label)
    if rest:
        xyz = np.array([s.position for s in rest])
        labels = [ax.text(*s.position, str(s.rank), color="black", fontsize=8, **label_style)
                  for s in rest]
        drawing.labels.extend(labels)
        ranks = (f"{rest[0].rank}" if len(rest) == 1 else f"{rest[0].rank}-{rest[-1].rank}")
        drawing.ranked = _hideable(ax, occlusion, xyz, faint=0.35, labels=labels,
                                   tested=[s.kind == "focal" for s in rest],
                                   color=RANKED_COLOUR, marker="o", s=220, edgecolors="black",
                                   linewidths=1.2, zorder=_Z_RANKED,
                                   label=f"{ranks}: the other ranked sources")


def draw(fig: Figure, results: Results, directions: bool | None = None,
         layers=DEFAULT_LAYERS, view: tuple[float, float] | None = None) -> Drawing:
    """Draws `results` into `fig` (cleared first) and returns what was drawn. `directions`
    shows the propagation arrows; None shows them when no circuit is drawn. `layers` are the
    switchable layers to show (of LAYERS). `view` is the elevation and azimuth in degrees; None
    turns the view towards the answer."""
    fig.clear()
    ax = fig.add_subplot(projection="3d", computed_zorder=False)
    low, high = _bounds(results)
    if view is None:
        view = answer_view(results, low, high)
    ax.view_init(*view)
    drawing = Drawing(axes=ax, view=tuple(view))
    spacing = point_spacing(results.surface)
    occlusion = _Occlusion(ax, results.surface, results.triangles, spacing)

    _draw_surface(ax, fig, results, drawing, spacing)
    if len(results.scar):
        drawing.scar = _hideable(ax, occlusion, results.scar, color=SCAR_COLOUR, s=14,
                                 zorder=_Z_SCAR, label="scar")

    found = results.findings
    circuit = (any(loop.rank != 1 for loop in found.loops) and LOOPS_LAYER in layers
               or _answer_path(results) is not None)
    if directions is None:
        directions = not circuit
    if directions and len(results.front_xyz):
        keep = sparse_directions(results.front_xyz)
        length = 0.8 * ARROW_SPACING_MM
        p, d = results.front_xyz[keep], results.front_dir[keep] * length
        drawing.directions = ax.quiver(p[:, 0], p[:, 1], p[:, 2], d[:, 0], d[:, 1], d[:, 2],
                                       color=DIRECTION_COLOUR, linewidth=1.0,
                                       arrow_length_ratio=0.35, zorder=_Z_DIRECTIONS,
                                       label="propagation direction")
        drawing.direction_count = len(keep)

    if ROC_LAYER in layers and len(results.roc):
        drawing.roc = _hideable(ax, occlusion, results.roc, color=ROC_COLOUR, marker="D",
                                edgecolors="black", linewidths=0.8, s=30, zorder=_Z_ROC,
                                label=ROC_MEANING)
    if FOCAL_LAYER in layers and found.focal_points:
        f = np.array([p.position for p in found.focal_points], dtype=float)
        drawing.focal = _hideable(ax, occlusion, f, color=FOCAL_COLOUR, marker="^", s=55,
                                  edgecolors="black", linewidths=1.0, zorder=_Z_FOCAL,
                                  label=_counted(len(f), "focal point") + " of the focal search")
    if LOOPS_LAYER in layers:
        _draw_loops(ax, results, drawing, occlusion)
    _draw_sources(ax, results, drawing, occlusion)

    # A surface does not widen the axes by itself: they are set to the scene.
    ax.set_xlim(low[0], high[0])
    ax.set_ylim(low[1], high[1])
    ax.set_zlim(low[2], high[2])
    ax.set_box_aspect(high - low)
    drawing.title = title_text(results)
    drawing.subtitle = subtitle_text(results)
    fig.suptitle(drawing.title, fontsize="x-large", fontweight="bold", wrap=True)
    ax.set_title(drawing.subtitle, fontsize="medium", wrap=True)
    ax.set_xlabel("x (mm)")
    ax.set_ylabel("y (mm)")
    ax.set_zlabel("z (mm)")
    handles, labels = ax.get_legend_handles_labels()
    if handles:
        # The answer first, then the other ranks and the searches' findings.
        first = ("the answer", "ranked", "loop", "focal point")
        order = sorted(range(len(labels)), key=lambda k: next(
            (i for i, word in enumerate(first) if word in labels[k]), len(first)))
        ax.legend([handles[k] for k in order], [labels[k] for k in order], loc="upper left",
                  fontsize="small", markerscale=0.7)
    return drawing


def render_png(results: Results, out_path, width: int, height: int, dpi: int = 100,
               directions: bool | None = None, layers=DEFAULT_LAYERS,
               view: tuple[float, float] | None = None) -> Drawing:
    """Draws `results` into a PNG file of exactly `width` x `height` pixels."""
    fig = Figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    drawing = draw(fig, results, directions, layers, view)
    fig.savefig(out_path, dpi=dpi, format="png")
    return drawing
