#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace validate {

Mesh icosphere(int levels) {
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    Mesh m;
    for (const Point3& p : std::vector<Point3>{{-1, t, 0},
                                               {1, t, 0},
                                               {-1, -t, 0},
                                               {1, -t, 0},
                                               {0, -1, t},
                                               {0, 1, t},
                                               {0, -1, -t},
                                               {0, 1, -t},
                                               {t, 0, -1},
                                               {t, 0, 1},
                                               {-t, 0, -1},
                                               {-t, 0, 1}}) {
        m.points.push_back(unit(p));
    }
    m.triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < levels; ++level) {
        std::map<std::pair<int, int>, int> middle;
        const auto mid = [&](int a, int b) {
            const auto key = std::pair{std::min(a, b), std::max(a, b)};
            const auto found = middle.find(key);
            if (found != middle.end()) {
                return found->second;
            }
            m.points.push_back(unit(
                add(m.points[static_cast<std::size_t>(a)], m.points[static_cast<std::size_t>(b)])));
            const int index = static_cast<int>(m.points.size()) - 1;
            middle[key] = index;
            return index;
        };
        std::vector<MeshTriangle> next;
        for (const MeshTriangle& tri : m.triangles) {
            const int a = mid(tri[0], tri[1]);
            const int b = mid(tri[1], tri[2]);
            const int c = mid(tri[2], tri[0]);
            next.push_back({tri[0], a, c});
            next.push_back({tri[1], b, a});
            next.push_back({tri[2], c, b});
            next.push_back({a, b, c});
        }
        m.triangles = std::move(next);
    }
    return m;
}

Mesh shapedMesh(int levels, const std::vector<Orifice>& orifices,
                const std::function<Point3(const Point3&)>& shape,
                std::vector<Point3>& directions) {
    const Mesh sphere = icosphere(levels);
    std::vector<int> index(sphere.points.size(), -1);
    Mesh m;
    directions.clear();
    for (std::size_t v = 0; v < sphere.points.size(); ++v) {
        const Point3& u = sphere.points[v];
        const bool open = std::any_of(orifices.begin(), orifices.end(), [&](const Orifice& o) {
            return dot(u, o.axis) > std::cos(o.angle);
        });
        if (!open) {
            index[v] = static_cast<int>(m.points.size());
            m.points.push_back(shape(u));
            directions.push_back(u);
        }
    }
    for (const MeshTriangle& t : sphere.triangles) {
        const MeshTriangle r{index[static_cast<std::size_t>(t[0])],
                             index[static_cast<std::size_t>(t[1])],
                             index[static_cast<std::size_t>(t[2])]};
        if (r[0] >= 0 && r[1] >= 0 && r[2] >= 0) {
            m.triangles.push_back(r);
        }
    }
    return m;
}

Mesh cutHoles(const Mesh& m, const std::vector<Disc>& discs, std::vector<int>& origin) {
    std::vector<char> kept(m.triangles.size(), 1);
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        for (const int v : m.triangles[t]) {
            const Point3& p = m.points[static_cast<std::size_t>(v)];
            for (const Disc& d : discs) {
                if (norm(sub(p, d.centre)) < d.radius) {
                    kept[t] = 0;
                }
            }
        }
    }
    for (int pass = 0; pass < 50; ++pass) {
        std::map<std::pair<int, int>, int> count;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            if (!kept[t]) {
                continue;
            }
            for (std::size_t k = 0; k < 3; ++k) {
                const int a = m.triangles[t][k];
                const int b = m.triangles[t][(k + 1) % 3];
                ++count[{std::min(a, b), std::max(a, b)}];
            }
        }
        std::vector<int> rimEdges(m.points.size(), 0);
        for (const auto& [edge, n] : count) {
            if (n == 1) {
                ++rimEdges[static_cast<std::size_t>(edge.first)];
                ++rimEdges[static_cast<std::size_t>(edge.second)];
            }
        }
        bool changed = false;
        for (std::size_t t = 0; t < m.triangles.size(); ++t) {
            if (!kept[t]) {
                continue;
            }
            int onRim = 0;
            bool crowded = false;
            for (std::size_t k = 0; k < 3; ++k) {
                const int a = m.triangles[t][k];
                const int b = m.triangles[t][(k + 1) % 3];
                onRim += count[{std::min(a, b), std::max(a, b)}] == 1 ? 1 : 0;
                crowded = crowded || rimEdges[static_cast<std::size_t>(a)] > 2;
            }
            if (onRim >= 2 || crowded) {
                kept[t] = 0;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
    }
    std::vector<int> index(m.points.size(), -1);
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        if (kept[t]) {
            for (const int v : m.triangles[t]) {
                index[static_cast<std::size_t>(v)] = 0;
            }
        }
    }
    Mesh out;
    origin.clear();
    for (std::size_t v = 0; v < m.points.size(); ++v) {
        if (index[v] == 0) {
            index[v] = static_cast<int>(out.points.size());
            out.points.push_back(m.points[v]);
            origin.push_back(static_cast<int>(v));
        }
    }
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        if (kept[t]) {
            const MeshTriangle& u = m.triangles[t];
            out.triangles.push_back({index[static_cast<std::size_t>(u[0])],
                                     index[static_cast<std::size_t>(u[1])],
                                     index[static_cast<std::size_t>(u[2])]});
        }
    }
    return out;
}

std::vector<int> shuffledOrder(std::size_t n, Random& rnd) {
    std::vector<int> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = static_cast<int>(i);
    }
    for (std::size_t i = n; i > 1; --i) {
        const auto j =
            std::min(static_cast<std::size_t>(rnd.uniform() * static_cast<double>(i)), i - 1);
        std::swap(order[i - 1], order[j]);
    }
    return order;
}

Mesh renumbered(const Mesh& m, const std::vector<int>& order) {
    Mesh out;
    std::vector<int> index(m.points.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        out.points.push_back(m.points[static_cast<std::size_t>(order[i])]);
        index[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    }
    for (const MeshTriangle& t : m.triangles) {
        out.triangles.push_back({index[static_cast<std::size_t>(t[0])],
                                 index[static_cast<std::size_t>(t[1])],
                                 index[static_cast<std::size_t>(t[2])]});
    }
    return out;
}

double triangleArea(const Mesh& m, const MeshTriangle& t) {
    return 0.5 * norm(cross(sub(m.points[static_cast<std::size_t>(t[1])],
                                m.points[static_cast<std::size_t>(t[0])]),
                            sub(m.points[static_cast<std::size_t>(t[2])],
                                m.points[static_cast<std::size_t>(t[0])])));
}

Array2D<float> toFloats(const std::vector<Point3>& points) {
    Array2D<float> a(static_cast<int>(points.size()), 3, 0.0f);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            a(static_cast<int>(i), k) = static_cast<float>(points[i][static_cast<std::size_t>(k)]);
        }
    }
    return a;
}

SurfaceMesh surfaceOf(const Mesh& m) {
    return SurfaceMesh::fromTriangles(toFloats(m.points), m.triangles);
}

bool nearAny(const Point3& p, const std::vector<Point3>& list, double radius) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Point3& q) { return norm(sub(p, q)) < radius; });
}

double distanceToAxis(const Point3& p, const Point3& centre, const Point3& axis) {
    const Point3 d = sub(p, centre);
    return norm(sub(d, scaled(axis, dot(d, axis))));
}

int nearestOf(const Point3& p, const std::vector<Point3>& list) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double d = norm(sub(p, list[i]));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::map<std::pair<int, int>, int> edgeTriangleCounts(const Mesh& m) {
    std::map<std::pair<int, int>, int> count;
    for (const MeshTriangle& t : m.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            ++count[{std::min(a, b), std::max(a, b)}];
        }
    }
    return count;
}

std::vector<Hole> findHoles(const Mesh& m) {
    // Directed edges: a boundary edge is one whose reverse no triangle has (the meshes here are
    // consistently oriented), so the rim follows the triangles' own direction.
    std::map<std::pair<int, int>, int> count = edgeTriangleCounts(m);
    std::map<int, int> next;
    for (const MeshTriangle& t : m.triangles) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int a = t[k];
            const int b = t[(k + 1) % 3];
            if (count[{std::min(a, b), std::max(a, b)}] == 1) {
                next[a] = b;
            }
        }
    }
    std::vector<Hole> holes;
    std::map<int, char> seen;
    for (const auto& [start, following] : next) {
        if (seen[start]) {
            continue;
        }
        Hole h;
        int v = start;
        bool closed = false;
        while (!seen[v]) {
            seen[v] = 1;
            h.rim.push_back(v);
            const auto found = next.find(v);
            if (found == next.end()) {
                break;
            }
            v = found->second;
            closed = v == start;
        }
        if (!closed || h.rim.size() < 3) {
            continue;
        }
        Point3 sum{0, 0, 0};
        Point3 newell{0, 0, 0};
        for (std::size_t k = 0; k < h.rim.size(); ++k) {
            const Point3& a = m.points[static_cast<std::size_t>(h.rim[k])];
            const Point3& b = m.points[static_cast<std::size_t>(h.rim[(k + 1) % h.rim.size()])];
            sum = add(sum, a);
            newell = add(newell, cross(a, b));
            h.perimeter += norm(sub(b, a));
        }
        h.axis.centre = scaled(sum, 1.0 / static_cast<double>(h.rim.size()));
        h.axis.direction = unit(newell);
        holes.push_back(std::move(h));
    }
    return holes;
}

int nearestHole(const std::vector<Hole>& holes, const Point3& p) {
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < holes.size(); ++i) {
        const double d = norm(sub(p, holes[i].axis.centre));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace validate
