// The sparse construction functions against a brute-force, all-pairs construction over dense
// n x n tables, on a seeded random cloud: same pairs, same distances, same edges and counts.

#include "core/activationTime.h"
#include "core/geometry.h"
#include "core/numeric.h"
#include "core/statistics.h"
#include "graph/activationGraph.h"
#include "graph/neighbourGraph.h"
#include "graph/seriesGraph.h"
#include "graph/weightedGraph.h"
#include "support/testSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();

// A dense graph, filled exactly as the all-pairs description of each construction reads.
struct Dense {
    explicit Dense(int size)
        : n(size), edges(static_cast<std::size_t>(size * size), 0),
          dist(static_cast<std::size_t>(size * size), 0.0f) {}
    int& e(int i, int j) { return edges[static_cast<std::size_t>(i * n + j)]; }
    int e(int i, int j) const { return edges[static_cast<std::size_t>(i * n + j)]; }
    float& d(int i, int j) { return dist[static_cast<std::size_t>(i * n + j)]; }
    float d(int i, int j) const { return dist[static_cast<std::size_t>(i * n + j)]; }
    void setEdge(int i, int j) {
        if (e(i, j) == 0) {
            e(i, j) = 1;
            ++count;
        }
    }
    void incrementEdge(int i, int j) {
        if (e(i, j) == 0) {
            e(i, j) = 1;
            ++count;
        } else {
            ++e(i, j);
        }
    }

    int n;
    int count = 0;
    std::vector<int> edges;
    std::vector<float> dist;
};

Dense denseNeighbours(const Array2D<float>& coord, int n, float distance) {
    Dense g(n);
    for (int i = 1; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            const float d = euclideanDistance(coord[i], coord[j]);
            g.d(i, j) = d;
            g.d(j, i) = d;
            if (d <= distance) {
                g.setEdge(i, j);
                g.setEdge(j, i);
            }
        }
    }
    return g;
}

Dense denseCreateGraph(const Dense& nb, float time, int period, float maxDist, float cvmin,
                       float cvmax, const float* lat, float maxDeltaT) {
    const int n = nb.n;
    Dense g(n);
    const int t = truncToInt(time);
    for (int i = 0; i < n; ++i) {
        const float ti = checkData(lat[i], t, period);
        for (int j = 0; j < n; ++j) {
            if (j == i || nb.e(i, j) != 1) {
                continue;
            }
            const float tj = checkData(lat[j], t, period);
            const float d = nb.d(i, j);
            g.d(i, j) = d;
            g.d(j, i) = d;
            if (d > maxDist || std::isnan(d)) {
                continue;
            }
            const float dt3 = checkData(lat[j], truncToInt(ti), period) - ti;
            const float dt2 = checkData(lat[i], truncToInt(tj), period) - tj;
            if (!(dt3 > 0 && dt2 > dt3)) {
                continue;
            }
            const float around = (static_cast<float>(period) + ti) - tj;
            if (!((0 < tj - ti && tj - ti < maxDeltaT) || around < maxDeltaT)) {
                continue;
            }
            const float cv1 = d / (tj - ti);
            if (!(cvmin <= cv1 && cv1 <= cvmax)) {
                continue;
            }
            const float cv2 = d / around;
            if (cvmin <= cv2 && cv2 <= cvmax) {
                if (cv1 > cv2) {
                    g.setEdge(i, j);
                }
            } else {
                g.setEdge(i, j);
            }
        }
    }
    return g;
}

// Both merges of activation graphs; `eligible(i)` says whether node i folds alike.
template <typename Eligible>
Dense denseMerge(const Dense& g1, const Dense& g2, Eligible eligible) {
    const int n = g1.n;
    Dense g(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            g.d(i, j) = g1.d(i, j);
            g.d(j, i) = g1.d(i, j);
            if (g1.e(i, j) == 1) {
                g.setEdge(i, j);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        if (!eligible(i)) {
            continue;
        }
        for (int a = 0; a < n; ++a) {
            if (a != i && g2.e(i, a) == 1) {
                g.setEdge(i, a);
                g.d(i, a) = g1.d(i, a);
            }
        }
    }
    return g;
}

Dense denseMergeGraphs(const Dense& g1, const Dense& g2, float t1, float t2, int period,
                       const float* lat) {
    return denseMerge(g1, g2, [&](int i) {
        return checkData(lat[i], truncToInt(t1), period) ==
               checkData(lat[i], truncToInt(t2), period);
    });
}

Dense denseWeightedGraph(const Dense& nb, int time, int period, const float* lat,
                         const Parameters& p) {
    const int n = nb.n;
    Dense g(n);
    for (int i = 0; i < n; ++i) {
        const float ti = checkData(lat[i], time, period);
        for (int j = 0; j < n; ++j) {
            if (j == i || nb.e(i, j) != 1) {
                continue;
            }
            const float tj = checkData(lat[j], time, period);
            const float d = nb.d(i, j);
            g.d(i, j) = d;
            g.d(j, i) = d;
            const float dt2 = checkData(lat[i], truncToInt(tj), period) - tj;
            const float dt3 = checkData(lat[j], truncToInt(ti), period) - ti;
            if (!(dt3 > 0 && dt2 > dt3)) {
                continue;
            }
            const float cv1 = d / (tj - ti);
            const float cv2 = d / ((static_cast<float>(period) + ti) - tj);
            for (int a = 0; a < p.cvminIterationsWave; ++a) {
                for (int b = 0; b < p.cvmaxIterationsWave; ++b) {
                    const float lo = p.cvminsWave[a];
                    const float hi = p.cvmaxsWave[b];
                    if (lo <= cv1 && cv1 <= hi) {
                        if (lo <= cv2 && cv2 <= hi) {
                            if (cv1 > cv2) {
                                g.incrementEdge(i, j);
                            }
                        } else {
                            g.incrementEdge(i, j);
                        }
                    }
                }
            }
        }
    }
    return g;
}

Dense denseMergeWeighted(const Dense& g1, const Dense& g2, const float* lat, int t1, int t2,
                         int period, int mergeWeight) {
    const int n = g1.n;
    Dense g(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            g.d(i, j) = g1.d(i, j);
            g.d(j, i) = g1.d(i, j);
            if (g1.e(i, j) > std::max(g2.e(j, i), mergeWeight)) {
                g.setEdge(i, j);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        if (checkData(lat[i], t1, period) != checkData(lat[i], t2, period)) {
            continue;
        }
        for (int a = 0; a < n; ++a) {
            if (a != i && g2.e(i, a) > std::max(g1.e(a, i), mergeWeight)) {
                g.setEdge(i, a);
                g.d(i, a) = g1.d(i, a);
            }
        }
    }
    return g;
}

Dense denseSeriesGraph(const Dense& nb, int time, const Array2D<float>& rt,
                       const graph::SeriesEdgeLimits& o) {
    const int n = nb.n;
    Dense g(n);
    for (int i = 0; i < n; ++i) {
        const float ti = checkData(rt[i], time);
        for (int j = 0; j < n; ++j) {
            if (j == i || nb.e(i, j) != 1) {
                continue;
            }
            const float tj = checkData(rt[j], time);
            const float d = nb.d(i, j);
            g.d(i, j) = d;
            g.d(j, i) = d;
            if (d > o.maxDistance) {
                continue;
            }
            const float cv1 = d / (tj - ti);
            if (!(o.cvmin <= cv1 && cv1 <= o.cvmax)) {
                continue;
            }
            const float cv2 = d / (rt[i][1] - tj);
            if (o.cvmin <= cv2 && cv2 <= o.cvmax) {
                if (cv1 > cv2) {
                    g.setEdge(i, j);
                }
            } else {
                g.setEdge(i, j);
            }
        }
    }
    return g;
}

std::vector<float> denseMaxNodeDist(const Dense& g, int m) {
    std::vector<float> r(static_cast<std::size_t>(g.n), 0.0f);
    for (int i = 0; i < g.n; ++i) {
        std::vector<float> row(g.dist.begin() + i * g.n, g.dist.begin() + (i + 1) * g.n);
        std::sort(row.begin(), row.end());
        int count = 0;
        for (const float v : row) {
            if (static_cast<double>(v) > 0.01) {
                ++count;
                if (count == m) {
                    r[static_cast<std::size_t>(i)] = v;
                }
            }
        }
        if (r[static_cast<std::size_t>(i)] < 1.0f) {
            r[static_cast<std::size_t>(i)] = 18.0f;
        }
    }
    return r;
}

void denseTrimEdges(Dense& g, int m) {
    const std::vector<float> r = denseMaxNodeDist(g, m);
    for (int i = 0; i < g.n; ++i) {
        for (int j = 0; j < g.n; ++j) {
            if (g.d(i, j) > r[static_cast<std::size_t>(i)] ||
                static_cast<double>(g.d(i, j)) < 0.2) {
                g.e(i, j) = 0;
            }
        }
    }
}

// `neighbourPairsOnly`: the dense table holds every pair's distance, the graph only those of
// the neighbour pairs (edge value 1 there).
void expectSameGraph(const Graph& s, const Dense& d, bool neighbourPairsOnly) {
    ASSERT_EQ(s.getSize(), d.n);
    EXPECT_EQ(s.getEdgeCount(), d.count);
    int edgeMismatches = 0;
    int distanceMismatches = 0;
    for (int i = 0; i < d.n; ++i) {
        std::vector<int> heldPairs;
        for (int j = 0; j < d.n; ++j) {
            if (s.getEdge(i, j) != d.e(i, j) && edgeMismatches++ < 5) {
                ADD_FAILURE() << "edge " << i << "->" << j << ": " << s.getEdge(i, j) << " vs "
                              << d.e(i, j);
            }
            const float expected = !neighbourPairsOnly || d.e(i, j) != 0 ? d.d(i, j) : 0.0f;
            if (s.getDistance(i, j) != expected && distanceMismatches++ < 5) {
                ADD_FAILURE() << "distance " << i << "," << j << ": " << s.getDistance(i, j)
                              << " vs " << expected;
            }
            if (neighbourPairsOnly && d.e(i, j) != 0) {
                heldPairs.push_back(j);
            }
        }
        if (neighbourPairsOnly) {
            std::vector<int> held;
            for (const Graph::Distance& entry : s.distanceRow(i)) {
                held.push_back(entry.target);
            }
            EXPECT_EQ(held, heldPairs) << "stored pairs of node " << i;
        }
    }
    EXPECT_EQ(edgeMismatches, 0);
    EXPECT_EQ(distanceMismatches, 0);
}

// A seeded cloud on a half-unit lattice (so that pairs at exactly the neighbour distance and
// coincident points occur), times of a rotor round the z axis with noise, and a few missing,
// too early and late times. Values come from raw engine output only.
struct Cloud {
    explicit Cloud(std::uint32_t seed, int n) : coord(n, 3, 0.0f), lat(n), series(n, 2, 0.0f) {
        std::mt19937 rng(seed);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && rng() % 20 == 0) {
                const int twin = static_cast<int>(rng() % static_cast<std::uint32_t>(i));
                std::copy(coord[twin], coord[twin] + 3, coord[i]);
            } else {
                coord[i][0] = static_cast<float>(rng() % 61) * 0.5f;
                coord[i][1] = static_cast<float>(rng() % 61) * 0.5f;
                coord[i][2] = static_cast<float>(rng() % 13) * 0.5f;
            }
            const double angle = std::atan2(coord[i][1] - 15.0, coord[i][0] - 15.0);
            const float rotor = static_cast<float>((angle + 3.14159265358979) * 100.0 / 3.14159);
            const float noise = static_cast<float>(static_cast<int>(rng() % 21) - 10);
            float t = std::floor(rotor) + noise;
            const std::mt19937::result_type kind = rng() % 40;
            if (kind == 0) {
                t = kNan;
            } else if (kind == 1) {
                t = -500.0f;
            } else if (kind <= 5) {
                t += 200.0f; // beyond the period: folding leaves it where it is
            }
            lat[static_cast<std::size_t>(i)] = t;
            // Time series: the next two activations after a window start near 100.
            const float first = 100.0f + std::floor(rotor) + noise;
            series[i][0] = kind == 0 ? kNan : first;
            series[i][1] = kind == 0 ? kNan : first + 150.0f + static_cast<float>(rng() % 100);
        }
    }
    Array2D<float> coord;
    std::vector<float> lat;
    Array2D<float> series;
};

constexpr std::uint32_t kSeed = 20240611;
constexpr int kPoints = 300;

} // namespace

TEST(DenseConstruction, singleMapGraphsMatchTheAllPairsConstruction) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const Cloud cloud(kSeed, kPoints);
    const int n = kPoints;
    const float* lat = cloud.lat.data();
    struct Case {
        float distance;
        float cvmin, cvmax;
    };
    const std::vector<Case> cases = {{0.0f, 0.2f, 2.0f}, {4.0f, 0.2f, 2.0f}, {8.0f, 0.1f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        Parameters p;
        const Graph nb = graph::createNeighboursGraph(cloud.coord, lat, n, c.distance);
        const Dense dnb = denseNeighbours(cloud.coord, n, c.distance);
        {
            SCOPED_TRACE("createNeighboursGraph");
            expectSameGraph(nb, dnb, true);
        }
        for (const float time : {0.0f, 40.5f}) {
            SCOPED_TRACE("createGraph at " + std::to_string(time));
            expectSameGraph(
                graph::createGraph(nb, time, n, 200, c.distance, c.cvmin, c.cvmax, lat, p),
                denseCreateGraph(dnb, time, 200, c.distance, c.cvmin, c.cvmax, lat, p.maxDeltaT),
                false);
        }
        const Graph g1 = graph::createGraph(nb, 0.0f, n, 200, c.distance, c.cvmin, c.cvmax, lat, p);
        const Graph g2 =
            graph::createGraph(nb, 40.0f, n, 200, c.distance, c.cvmin, c.cvmax, lat, p);
        const Dense d1 =
            denseCreateGraph(dnb, 0.0f, 200, c.distance, c.cvmin, c.cvmax, lat, p.maxDeltaT);
        const Dense d2 =
            denseCreateGraph(dnb, 40.0f, 200, c.distance, c.cvmin, c.cvmax, lat, p.maxDeltaT);
        const Dense dFront = denseMergeGraphs(d1, d2, 0.0f, 40.0f, 200, lat);
        if (c.distance > 0.0f) {
            // The fixture reaches the paths that matter: pairs at exactly the neighbour
            // distance, and merges that add edges of the second reference time.
            int atLimit = 0;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    atLimit += i != j && dnb.d(i, j) == c.distance ? 1 : 0;
                }
            }
            EXPECT_GT(atLimit, 0);
            EXPECT_GT(dFront.count, d1.count);
        }
        {
            SCOPED_TRACE("mergeGraphs");
            expectSameGraph(graph::mergeGraphs(g1, g2, n, 0.0f, 40.0f, 200, lat), dFront, false);
        }
        {
            SCOPED_TRACE("createFrontGraph");
            const Graph front = graph::createFrontGraph(nb, 0.0f, n, 200, c.distance, 40.0f,
                                                        c.cvmin, c.cvmax, lat, p);
            expectSameGraph(front, dFront, false);
            EXPECT_EQ(front.getCoords(), &cloud.coord);
        }

        const testing_support::CapturedLog captured;
        const Log& log = captured.log();
        const Graph w1 = graph::createWeightedGraph(nb, 0, n, 200, p, log);
        const Graph w2 = graph::createWeightedGraph(nb, 60, n, 200, p, log);
        const Graph merged =
            graph::mergeWeightedGraphs(w1, w2, nb, n, 0, 60, 200, p.mergeWeight, log);
        Graph wg = graph::createWeightedFrontGraph(nb, 0, n, 200, p, log);
        const Dense dw1 = denseWeightedGraph(dnb, 0, 200, lat, p);
        const Dense dw2 = denseWeightedGraph(dnb, 60, 200, lat, p);
        Dense dwg = denseMergeWeighted(dw1, dw2, lat, 0, 60, 200, p.mergeWeight);
        {
            SCOPED_TRACE("createWeightedGraph");
            expectSameGraph(w1, dw1, false);
            expectSameGraph(w2, dw2, false);
        }
        {
            SCOPED_TRACE("mergeWeightedGraphs and createWeightedFrontGraph");
            expectSameGraph(merged, dwg, false);
            expectSameGraph(wg, dwg, false);
        }
        {
            SCOPED_TRACE("trimEdges of the weighted front graph");
            EXPECT_EQ(wg.maxNodeDist(10), denseMaxNodeDist(dwg, 10));
            const int before = static_cast<int>(
                std::count_if(dwg.edges.begin(), dwg.edges.end(), [](int v) { return v != 0; }));
            wg.trimEdges(10);
            denseTrimEdges(dwg, 10);
            if (c.distance > 4.0f) {
                EXPECT_LT(
                    std::count_if(dwg.edges.begin(), dwg.edges.end(), [](int v) { return v != 0; }),
                    before);
            }
            expectSameGraph(wg, dwg, false);
        }
        {
            SCOPED_TRACE("sortNeighbours of the weighted front graph");
            wg.sortNeighbours();
            for (int i = 0; i < n; i += 7) {
                std::vector<float> keys(static_cast<std::size_t>(n));
                for (int j = 0; j < n; ++j) {
                    keys[static_cast<std::size_t>(j)] = dwg.d(i, j) > 0 ? dwg.d(i, j) : 1000.0f;
                }
                const std::vector<std::size_t> order = sortIndices(keys);
                for (int k = 0; k < n; ++k) {
                    ASSERT_EQ(wg.findNextClosestNeighbour(i, k),
                              static_cast<int>(order[static_cast<std::size_t>(k)]))
                        << "node " << i << " rank " << k;
                }
            }
        }
    }
}

TEST(DenseConstruction, timeSeriesGraphsMatchTheAllPairsConstruction) {
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    const Cloud cloud(kSeed + 1, kPoints);
    const int n = kPoints;
    const graph::SeriesEdgeLimits o{6.0f, 0.05f, 1.0f, 40};
    const Graph nb = graph::createNeighboursGraph(cloud.coord, cloud.series, n, 8.0f);
    const Dense dnb = denseNeighbours(cloud.coord, n, 8.0f);
    const auto eligible = [&](int time0, int time1) {
        return [&cloud, time0, time1](int i) {
            return checkData(cloud.series[i], time0) == checkData(cloud.series[i], time1);
        };
    };
    for (const int time : {100, 180}) {
        SCOPED_TRACE("window " + std::to_string(time));
        const int time1 = time + o.jump;
        const Graph g0 = graph::createSeriesGraph(nb, time, n, cloud.series, o);
        const Graph g1 = graph::createSeriesGraph(nb, time1, n, cloud.series, o);
        const Dense d0 = denseSeriesGraph(dnb, time, cloud.series, o);
        const Dense d1 = denseSeriesGraph(dnb, time1, cloud.series, o);
        {
            SCOPED_TRACE("createSeriesGraph");
            expectSameGraph(g0, d0, false);
            expectSameGraph(g1, d1, false);
        }
        const Dense dFront = denseMerge(d0, d1, eligible(time, time1));
        {
            SCOPED_TRACE("mergeSeriesGraphs");
            expectSameGraph(graph::mergeSeriesGraphs(g0, g1, n, time, time1, cloud.series), dFront,
                            false);
        }
        {
            SCOPED_TRACE("createSeriesFrontGraph");
            const Graph front = graph::createSeriesFrontGraph(nb, time, n, cloud.series, o);
            expectSameGraph(front, dFront, false);
            EXPECT_EQ(front.getCoords(), &cloud.coord);
        }
    }
}
