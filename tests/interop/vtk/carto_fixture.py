"""A CARTO-style export of a synthetic reentry: a triangulated .mesh file of a sphere band
between two polar orifices and a points table whose LATs circulate around the orifice axis.
Activation times are relative to a reference annotation, so some are negative, as in clinical
maps; a few points carry the mapping system's "no annotation" LAT of -10000."""

import math
import random
from dataclasses import dataclass
from pathlib import Path

HIDDEN_GROUP = -1000000
NO_ANNOTATION = -10000


@dataclass
class CartoExport:
    mesh: Path
    points: Path
    vertices: list  # (x, y, z) per vertex id
    visible_triangles: list  # (v0, v1, v2) of the triangles not hidden
    annotated: int  # points with a LAT other than -10000
    unannotated: int
    earliest_lat: float


def _ring_vertex(radius, polar, azimuth, centre):
    return (centre[0] + radius * math.sin(polar) * math.cos(azimuth),
            centre[1] + radius * math.sin(polar) * math.sin(azimuth),
            centre[2] + radius * math.cos(polar))


def write_carto_export(folder: Path, *, seed=1, radius=25.0, spacing=1.5, period=220,
                       points=500, lat_shift=-60.0, unannotated=6,
                       centre=(12.5, -30.0, 95.0)) -> CartoExport:
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(seed)
    low, high = math.radians(35), math.radians(145)
    segments = round(2 * math.pi * radius / spacing)
    rings = round((high - low) * radius / spacing) + 1

    vertices = []
    for r in range(rings):
        polar = low + (high - low) * r / (rings - 1)
        for k in range(segments):
            vertices.append(_ring_vertex(radius, polar, 2 * math.pi * k / segments, centre))
    triangles = []
    for r in range(rings - 1):
        for k in range(segments):
            a, b = r * segments + k, r * segments + (k + 1) % segments
            c, d = a + segments, b + segments
            triangles.append((a, b, c))
            triangles.append((b, d, c))
    hidden = {len(triangles) // 2}

    def normal(p):
        n = [p[i] - centre[i] for i in range(3)]
        length = math.sqrt(sum(v * v for v in n))
        return [v / length for v in n]

    lines = ["#TriangulatedMeshVersion2.0",
             "; Exported from a synthetic reentry case",
             "[GeneralAttributes]",
             "MeshID                    = 1",
             "MeshName                  = ",
             f"NumVertex                 = {len(vertices)}",
             f"NumTriangle               = {len(triangles)}",
             "TopologyStatus            = 0",
             "MeshColor                 = 0.000000 1.000000 0.000000 1.000000",
             "",
             "[VerticesSection]",
             ";                   X             Y             Z        NormalX  NormalY  NormalZ  GroupID"]
    for i, p in enumerate(vertices):
        n = normal(p)
        lines.append(f"{i:>6} = {p[0]:13.6f} {p[1]:13.6f} {p[2]:13.6f} "
                     f"{n[0]:9.6f} {n[1]:9.6f} {n[2]:9.6f} 0")
    lines += ["", "[TrianglesSection]",
              ";       Vertex0  Vertex1  Vertex2     NormalX   NormalY   NormalZ  GroupID"]
    for t, (a, b, c) in enumerate(triangles):
        n = normal(vertices[a])
        group = HIDDEN_GROUP if t in hidden else 0
        lines.append(f"{t:>6} = {a:>8} {b:>8} {c:>8} {n[0]:9.6f} {n[1]:9.6f} {n[2]:9.6f} {group}")
    lines += ["", "[VerticesColorsSection]", "; Unipolar Bipolar LAT"]
    lines += [f"{i:>6} = 0 0 0" for i in range(len(vertices))]
    lines += ["", "[VerticesAttributesSection]", "; Scar", "0 = 0"]
    mesh = folder / "sphere.mesh"
    mesh.write_bytes(("\r\n".join(lines) + "\r\n").encode())

    rows = ["Point #, x , y , z ,Bipolar,lat,Unipolar"]
    earliest = math.inf
    kept = 0
    for i in range(points):
        polar = math.acos(rng.uniform(math.cos(high), math.cos(low)))
        azimuth = rng.uniform(0, 2 * math.pi)
        p = _ring_vertex(radius + rng.uniform(-0.3, 0.3), polar, azimuth, centre)
        if i < unannotated:
            lat = NO_ANNOTATION
        else:
            lat = round(period * azimuth / (2 * math.pi) + lat_shift + rng.uniform(-1, 1), 1)
            earliest = min(earliest, lat)
            kept += 1
        rows.append(f"{i},{p[0]:.3f},{p[1]:.3f},{p[2]:.3f},1.5,{lat},3.2")
    table = folder / "points.csv"
    table.write_text("\n".join(rows) + "\n")
    return CartoExport(mesh, table, vertices,
                       [t for i, t in enumerate(triangles) if i not in hidden],
                       kept, unannotated, earliest)


if __name__ == "__main__":
    import sys

    if len(sys.argv) != 2:
        sys.exit("usage: carto_fixture.py FOLDER  (writes FOLDER/sphere.mesh and FOLDER/points.csv)")
    written = write_carto_export(Path(sys.argv[1]))
    print(f"Wrote {written.mesh} ({len(written.vertices)} vertices) and {written.points} "
          f"({written.annotated + written.unannotated} points)")
