#!/usr/bin/env python3
"""A look at one case folder of validate_fields: the mesh's topology and defects, and, for a
periodic truth, how many cycles the true phase turns around each hole's rim.

    tools/validate/inspect_case.py CASE_FOLDER [--period MS]

The mesh: vertices in no triangle, edges of one triangle (rims) and of more than two, edges
whose two triangles run the same way (orientation faults), the rims, the genus from the Euler
characteristic (rims through a vertex that is not on a rim otherwise, a flap's, are left out of
it), vertices whose triangles form more than one fan (non-manifold), the shortest edge and the
smallest triangle, and vertices with four neighbours standing more than 2 mm off their
neighbours' centroid (cone tips). The winding uses truth_vertices.csv and the cycle length of
output/summary.json (or --period).
"""

import argparse
import collections
import csv
import glob
import json
import math
import os


def read_mesh(root):
    mesh_file = glob.glob(os.path.join(root, "input", "LAT_mesh_p*.txt"))[0]
    points = [tuple(map(float, line.split(":")[1].split())) for line in open(mesh_file)]
    triangle_file = os.path.join(root, "input", "mesh_triangles.txt")
    triangles = []
    if os.path.exists(triangle_file):
        triangles = [tuple(map(int, line.split())) for line in open(triangle_file)]
    return points, triangles


def area(points, t):
    a, b, c = (points[i] for i in t)
    u = [b[i] - a[i] for i in range(3)]
    w = [c[i] - a[i] for i in range(3)]
    n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
    return 0.5 * math.sqrt(sum(x * x for x in n))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--period", type=float)
    args = parser.parse_args()
    points, triangles = read_mesh(args.case)
    used = {v for t in triangles for v in t}
    print(f"vertices {len(points)}, in no triangle {len(points) - len(used)}, "
          f"triangles {len(triangles)}")
    if not triangles:
        return
    undirected = collections.Counter()
    directed = collections.Counter()
    for t in triangles:
        for k in range(3):
            a, b = t[k], t[(k + 1) % 3]
            undirected[(min(a, b), max(a, b))] += 1
            directed[(a, b)] += 1
    faults = sum(1 for (a, b), n in directed.items() if n > 1)
    rim_edges = [e for e, n in undirected.items() if n == 1]
    print(f"edges {len(undirected)}, on a rim {len(rim_edges)}, in more than two triangles "
          f"{sum(1 for n in undirected.values() if n > 2)}, orientation faults {faults}")

    # The rims, followed along the triangles' direction.
    following = {}
    for t in triangles:
        for k in range(3):
            a, b = t[k], t[(k + 1) % 3]
            if undirected[(min(a, b), max(a, b))] == 1:
                following.setdefault(a, []).append(b)
    rims = []
    seen = set()
    for start in following:
        if start in seen or len(following[start]) != 1:
            continue
        loop = [start]
        seen.add(start)
        v = following[start][0]
        while v != start and v not in seen and len(following.get(v, [])) == 1:
            loop.append(v)
            seen.add(v)
            v = following[v][0]
        rims.append(loop)
    # Vertices whose triangles form more than one fan.
    around = collections.defaultdict(list)
    for i, t in enumerate(triangles):
        for v in t:
            around[v].append(i)
    pinched = []
    for v, ts in around.items():
        parent = {t: t for t in ts}

        def root(x):
            while parent[x] != x:
                x = parent[x]
            return x

        by_edge = collections.defaultdict(list)
        for t in ts:
            for x in triangles[t]:
                if x != v:
                    by_edge[x].append(t)
        for group in by_edge.values():
            for t in group[1:]:
                parent[root(t)] = root(group[0])
        if len({root(t) for t in ts}) > 1:
            pinched.append(v)
    pinched_set = set(pinched)
    flaps = [r for r in rims if any(v in pinched_set for v in r)]
    chi = len(used) - len(undirected) + len(triangles)
    holes = len(rims) - len(flaps)
    print(f"rims {len(rims)} ({len(flaps)} through a non-manifold vertex), Euler characteristic "
          f"{chi}, genus {(2 - chi - holes) / 2:g}, non-manifold vertices {pinched}")
    lengths = sorted(math.dist(points[a], points[b]) for a, b in undirected)
    areas = sorted(area(points, t) for t in triangles)
    print(f"edges {lengths[0]:.3f} to {lengths[-1]:.3f} mm (median {lengths[len(lengths) // 2]:.3f}),"
          f" smallest triangle {areas[0]:.4f} mm2, {sum(1 for a in areas if a < 0.1)} below 0.1 mm2")
    neighbours = collections.defaultdict(set)
    for a, b in undirected:
        neighbours[a].add(b)
        neighbours[b].add(a)
    for v, ns in sorted(neighbours.items()):
        if len(ns) == 4:
            centre = [sum(points[x][i] for x in ns) / 4 for i in range(3)]
            height = math.dist(points[v], centre)
            if height > 2.0:
                print(f"cone tip: vertex {v}, {height:.2f} mm off its 4 neighbours")

    truth_file = os.path.join(args.case, "truth_vertices.csv")
    if not os.path.exists(truth_file):
        return
    period = args.period
    summary = os.path.join(args.case, "output", "summary.json")
    if period is None and os.path.exists(summary):
        period = json.load(open(summary))["fields"]["cycle_length_ms"]
    truth = {int(r["vertex"]): float(r["truth_ms"]) for r in csv.DictReader(open(truth_file))}
    features = []
    features_file = os.path.join(args.case, "truth_features.csv")
    if os.path.exists(features_file):
        features = [r for r in csv.DictReader(open(features_file))
                    if r["kind"] in ("circuit", "bystander")]
    for loop in rims:
        centre = [sum(points[v][i] for v in loop) / len(loop) for i in range(3)]
        turn = 0.0
        for k, v in enumerate(loop):
            d = truth[loop[(k + 1) % len(loop)]] - truth[v]
            turn += (d + period / 2) % period - period / 2
        label = ""
        if features:
            d, name = min((math.dist(centre, (float(f["x"]), float(f["y"]), float(f["z"]))),
                           f["kind"] + " " + f["name"]) for f in features)
            label = f", {name} {d:.1f} mm away"
        print(f"rim of {len(loop)} vertices at ({centre[0]:.1f}, {centre[1]:.1f}, "
              f"{centre[2]:.1f}): the true phase turns {turn / period:+.2f} cycles{label}")


if __name__ == "__main__":
    main()
