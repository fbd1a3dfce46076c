#include "lineOfBlock.h"

#include "truth.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <set>

namespace validate {

namespace {

std::vector<std::vector<int>> neighbourLists(const Mesh& m) {
    std::vector<std::set<int>> sets(m.points.size());
    for (const MeshTriangle& t : m.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            sets[static_cast<std::size_t>(t[k])].insert(t[(k + 1) % 3]);
            sets[static_cast<std::size_t>(t[(k + 1) % 3])].insert(t[k]);
        }
    }
    std::vector<std::vector<int>> lists(m.points.size());
    for (std::size_t v = 0; v < sets.size(); ++v) {
        lists[v].assign(sets[v].begin(), sets[v].end());
    }
    return lists;
}

// The shortest edge path from any vertex of `from` to the first vertex of `to` reached, through
// no vertex of `blocked` (Dijkstra 1959).
std::vector<int> shortestPath(const Mesh& m, const std::vector<int>& from,
                              const std::vector<int>& to, const std::vector<char>& blocked) {
    const auto lists = neighbourLists(m);
    std::vector<double> d(m.points.size(), std::numeric_limits<double>::infinity());
    std::vector<int> previous(m.points.size(), -1);
    std::vector<char> target(m.points.size(), 0);
    for (const int v : to) {
        target[static_cast<std::size_t>(v)] = 1;
    }
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (const int v : from) {
        d[static_cast<std::size_t>(v)] = 0.0;
        heap.push({0.0, v});
    }
    while (!heap.empty()) {
        const auto [dv, v] = heap.top();
        heap.pop();
        if (dv > d[static_cast<std::size_t>(v)]) {
            continue;
        }
        if (target[static_cast<std::size_t>(v)]) {
            std::vector<int> path;
            for (int u = v; u >= 0; u = previous[static_cast<std::size_t>(u)]) {
                path.push_back(u);
            }
            std::reverse(path.begin(), path.end());
            return path;
        }
        for (const int u : lists[static_cast<std::size_t>(v)]) {
            const auto k = static_cast<std::size_t>(u);
            if (blocked[k]) {
                continue;
            }
            const double du = dv + norm(sub(m.points[k], m.points[static_cast<std::size_t>(v)]));
            if (du < d[k]) {
                d[k] = du;
                previous[k] = v;
                heap.push({du, u});
            }
        }
    }
    return {};
}

} // namespace

LineOfBlock lineOfBlock(const Mesh& mesh, const std::vector<Hole>& holes, int h1, int h2) {
    LineOfBlock b;
    std::vector<char> blocked(mesh.points.size(), 0);
    for (std::size_t h = 0; h < holes.size(); ++h) {
        if (static_cast<int>(h) != h2) {
            for (const int v : holes[h].rim) {
                blocked[static_cast<std::size_t>(v)] = 1;
            }
        }
    }
    // H1's rim is where the path starts, not where it may pass.
    b.line = shortestPath(mesh, holes[static_cast<std::size_t>(h1)].rim,
                          holes[static_cast<std::size_t>(h2)].rim, blocked);
    if (b.line.size() < 2) {
        b.line.clear();
        return b;
    }
    // The side of L a triangle with an edge of L lies on: departing when the triangle runs
    // along L's direction, arriving when it runs against it.
    std::map<std::pair<int, int>, int> along;
    for (std::size_t i = 0; i + 1 < b.line.size(); ++i) {
        along[{b.line[i], b.line[i + 1]}] = 0;
        along[{b.line[i + 1], b.line[i]}] = 1;
    }
    const auto onLine = [&](int a, int c) { return along.count({a, c}) > 0; };
    std::vector<std::vector<int>> vertexTriangles(mesh.points.size());
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (const int v : mesh.triangles[t]) {
            vertexTriangles[static_cast<std::size_t>(v)].push_back(static_cast<int>(t));
        }
    }
    b.cut = mesh;
    for (const int v : b.line) {
        const int copy = static_cast<int>(b.cut.points.size());
        b.cut.points.push_back(mesh.points[static_cast<std::size_t>(v)]);
        b.arriving.push_back(copy);
        // The triangles around v, joined across their edges from v that are not on L: two
        // groups, one on each side.
        const std::vector<int>& around = vertexTriangles[static_cast<std::size_t>(v)];
        std::vector<int> group(around.size(), -1);
        std::vector<int> side;
        for (std::size_t seed = 0; seed < around.size(); ++seed) {
            if (group[seed] >= 0) {
                continue;
            }
            const int g = static_cast<int>(side.size());
            side.push_back(0);
            std::vector<std::size_t> stack{seed};
            group[seed] = g;
            while (!stack.empty()) {
                const std::size_t i = stack.back();
                stack.pop_back();
                const MeshTriangle& t = mesh.triangles[static_cast<std::size_t>(around[i])];
                for (std::size_t k = 0; k < 3; ++k) {
                    const int a = t[k];
                    const int c = t[(k + 1) % 3];
                    if ((a == v || c == v) && onLine(a, c)) {
                        side[static_cast<std::size_t>(g)] = along[{a, c}];
                    }
                }
                for (std::size_t j = 0; j < around.size(); ++j) {
                    if (group[j] >= 0) {
                        continue;
                    }
                    const MeshTriangle& u = mesh.triangles[static_cast<std::size_t>(around[j])];
                    // A shared edge (v, x) with x not a neighbour of v along L.
                    for (const int x : t) {
                        if (x != v && std::find(u.begin(), u.end(), x) != u.end() &&
                            !onLine(v, x)) {
                            group[j] = g;
                            stack.push_back(j);
                            break;
                        }
                    }
                }
            }
        }
        for (std::size_t i = 0; i < around.size(); ++i) {
            if (side[static_cast<std::size_t>(group[i])] == 1) {
                for (int& x : b.cut.triangles[static_cast<std::size_t>(around[i])]) {
                    if (x == v) {
                        x = copy;
                    }
                }
            }
        }
    }
    const SurfaceMesh surface = surfaceOf(b.cut);
    std::vector<std::pair<int, double>> seeds;
    for (const int v : b.line) {
        seeds.emplace_back(v, 0.0);
    }
    const std::vector<double> unitSpeed(b.cut.points.size(), 1.0);
    b.distance = fastMarching(surface, unitSpeed, seeds);
    b.aroundH1 = b.distance[static_cast<std::size_t>(b.arriving.front())];
    b.aroundH2 = b.distance[static_cast<std::size_t>(b.arriving.back())];
    return b;
}

} // namespace validate
