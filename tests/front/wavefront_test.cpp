#include "core/neighbourTable.h"
#include "core/numeric.h"
#include "core/spatialGrid.h"
#include "denseScans.h"
#include "detect/loop.h"
#include "front/midpointTable.h"
#include "front/wavefront.h"
#include "frontFixtures.h"
#include "graph/graph.h"
#include "settings/parameters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <omp.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace front_fixtures;

namespace {

Loop makeLoop(std::vector<int> nodes, float variance, float intervar) {
    const std::vector<float> phases(nodes.size(), 0.0f);
    return Loop(static_cast<int>(nodes.size()), 10.0f, nodes.data(), {variance, intervar, 0.5f},
                Vec3{0, 0, 0}, phases.data());
}

std::vector<int> toVector(std::span<const int> s) {
    return {s.begin(), s.end()};
}
std::vector<float> toVector(std::span<const float> s) {
    return {s.begin(), s.end()};
}

class ProbeWavefront : public Wavefront {
public:
    using Wavefront::Wavefront;
    void setAt(int i, float t) { meshTimes[static_cast<std::size_t>(i)] = t; }
};

} // namespace

TEST(Wavefront, fillFromLoopsTurnsEveryLoopIntoClosedWeightedEdges) {
    const Array2D<float> mesh = line({0});
    Wavefront front(10, 1, 200);
    front.init(mesh, std::vector<float>(10, 1.0f));
    const std::vector<Loop> loops{makeLoop({4, 7, 9}, 0.05f, 0.1f), makeLoop({7, 4}, 0.02f, 0.5f),
                                  Loop(), makeLoop({1, 2}, 0.1f, 0.1f)};
    front.fillFromLoops(loops);
    const float w1 = 0.05f * 0.1f * 10000.0f;
    const float w2 = 0.02f * 0.5f * 10000.0f;
    EXPECT_EQ(toVector(front.getSuccessors(4)), (std::vector<int>{7, 7}));
    EXPECT_EQ(toVector(front.getEdgeWeights(4)), (std::vector<float>{w1, w2}));
    EXPECT_EQ(toVector(front.getSuccessors(7)), (std::vector<int>{9, 4}));
    EXPECT_EQ(toVector(front.getEdgeWeights(7)), (std::vector<float>{w1, w2}));
    EXPECT_EQ(toVector(front.getSuccessors(9)), (std::vector<int>{4}));
    // The list ends at the empty record.
    EXPECT_TRUE(front.getSuccessors(1).empty());

    // A list without an empty record ends with the span; a second fill replaces the first.
    const std::vector<Loop> unterminated{makeLoop({1, 2}, 0.1f, 0.1f)};
    front.fillFromLoops(unterminated);
    EXPECT_EQ(toVector(front.getSuccessors(1)), (std::vector<int>{2}));
    EXPECT_TRUE(front.getSuccessors(4).empty());
}

TEST(Wavefront, fillFromGraphAndLoopsAddsLoopEdgesBelowWeight1000AfterTheGraphEdges) {
    const Array2D<float> mesh = line({0});
    Wavefront front(4, 1, 200);
    front.init(mesh, std::vector<float>(4, 1.0f));
    Graph wg(4);
    wg.setEdge(0, 3);
    wg.setEdge(0, 1);
    wg.incrementEdge(0, 2);
    wg.incrementEdge(0, 2); // weight 2: not an edge of the front
    const std::vector<Loop> loops{makeLoop({0, 2}, 0.5f, 0.19998f), makeLoop({0, 3, 1}, 0.5f, 0.2f),
                                  Loop()};
    const float below = 0.5f * 0.19998f * 10000.0f;
    const float limit = 0.5f * 0.2f * 10000.0f;
    ASSERT_LT(below, 1000.0f);
    ASSERT_EQ(limit, 1000.0f);
    front.fillFromGraphAndLoops(wg, loops);
    EXPECT_EQ(toVector(front.getSuccessors(0)), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(toVector(front.getEdgeWeights(0)), (std::vector<float>{200, 200, below}));
    EXPECT_EQ(toVector(front.getSuccessors(2)), (std::vector<int>{0}));
    EXPECT_TRUE(front.getSuccessors(3).empty());

    // The loop band takes both loops.
    front.fillFromLoops(loops);
    EXPECT_EQ(toVector(front.getSuccessors(0)), (std::vector<int>{2, 3}));
    EXPECT_EQ(toVector(front.getSuccessors(3)), (std::vector<int>{1}));
}

TEST(Wavefront, createFrontAveragesOwnArrowsAndAThirdOfTheNeighboursArrows) {
    // padDistance 10. Arrows 0->1, 1->3, 2->0 near the origin; 4->7 is exactly 10 long and so
    // left out; 8 is a scar point with an arrow to 9.
    const Array2D<float> mesh = points({{0, 0, 0},
                                        {4, 0, 0},
                                        {0, 4, 0},
                                        {0, 0, 4},
                                        {30, 0, 0},
                                        {0, 0, -6},
                                        {13, 0, 0},
                                        {20, 0, 0},
                                        {50, 0, 0},
                                        {52, 0, 0}});
    ProbeWavefront front(0, mesh.rows(), 200);
    front.init(mesh, std::span<const float>());
    for (const auto& [from, to] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {2, 0}, {4, 7}, {8, 9}}) {
        front.setArrow(from, to, 200);
    }
    front.setAt(8, noTime);
    front.createFront(10.0f);

    struct Expected {
        Vec3 direction;
        bool counted; // column 3 holds the length, else 0
    };
    const float third = 4.0f / 3.0f;
    const std::vector<Expected> expected = {
        {{4 - third, -third, third}, true}, // its own arrow and two neighbours'
        {{third - 4, -third, 4}, true},     // the same, seen from point 1
        {{0, -4, third}, true},             // the x parts cancel
        {{0, -third, third}, false},        // neighbours' arrows only: the sum itself
        {{0, 0, 0}, false},                 // isolated, its own arrow too long
        {{0, -third, third}, false},        // neighbours' arrows only, from below
        {{-third, 0, third}, false},        // point 1's arrow from 9 away
        {{-third, 0, third}, true},         // no arrow near: the mean of point 6 (4 is 10 away)
        {{2.0f / 3.0f, 0, 0}, true},        // scar: no own pass, the mean of point 9
        {{2.0f / 3.0f, 0, 0}, false},       // a third of the scar point's arrow
    };
    for (int i = 0; i < mesh.rows(); ++i) {
        SCOPED_TRACE(i);
        const float* record = front.getDirMesh(i);
        const Expected& e = expected[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(record[0], e.direction[0]);
        EXPECT_FLOAT_EQ(record[1], e.direction[1]);
        EXPECT_FLOAT_EQ(record[2], e.direction[2]);
        EXPECT_FLOAT_EQ(record[3], e.counted ? hypot3(e.direction.data()) : 0.0f);
    }
    EXPECT_TRUE(std::isnan(front.getDirMesh(8)[4]));
    EXPECT_EQ(front.getDirMesh(0)[4], -1.0f);
}

TEST(Wavefront, setRocMarksTheMeshPointBetweenTwoPointsWhoseDirectionsTurnAhead) {
    // Point 0 looks along x; point 1 lies ahead or elsewhere with its own direction; point 2
    // gives point 0's frame its second axis; point 3 sits next to the middle of 0 and 1.
    struct Case {
        std::string name;
        Vec3 position, direction, across;
        bool marked;
    };
    const Vec3 across{1, 5, 0};
    const float c120 = -0.5f;
    const float s120 = 0.8660254f;
    const std::vector<Case> cases = {
        {"opposite, 10 ahead", {10, 0, 0}, {-1, 0, 0}, across, true},
        {"120 degrees apart", {10, 0, 0}, {c120, s120, 0}, across, true},
        {"90 degrees apart", {10, 0, 0}, {0, 1, 0}, across, false},
        {"just within 15 ahead", {14.9f, 0, 0}, {-1, 0, 0}, across, true},
        {"15 ahead", {15, 0, 0}, {-1, 0, 0}, across, false},
        {"inside the cone off the axis", {6, 3, 0}, {-1, 0, 0}, across, true},
        {"outside the cone", {4, 7, 0}, {-1, 0, 0}, across, false},
        {"behind", {-10, 0, 0}, {-1, 0, 0}, across, false},
        {"no point across the direction", {10, 0, 0}, {-1, 0, 0}, {-1, 5, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 middle{c.position[0] * 0.5f, c.position[1] * 0.5f + 0.5f, c.position[2] * 0.5f};
        const Array2D<float> mesh = points({{0, 0, 0}, c.position, c.across, middle});
        Wavefront front(0, 4, 200);
        front.init(mesh, std::span<const float>());
        front.updateDirMesh(1, 0, 0, 1, 0);
        front.updateDirMesh(c.direction[0], c.direction[1], c.direction[2], 1, 1);
        front.setRoc();
        EXPECT_EQ(toVector(front.getRocKeys()), (std::vector<int>{-1, -1, -1, c.marked ? 1 : -1}));
    }
}

TEST(Wavefront, singleMapWavefrontKeepsTheTimesThatALoopBelowThePeriodSet) {
    // Period 2000. A loop of weight 1500 over the measured points at 0 (time 10) and 8 (time 50)
    // draws the loop band; it stays out of the wavefront (1000 or more), whose graph edge 8 -> 0
    // runs back over the same chain with the default weight 2000.
    const Array2D<float> mesh = line({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const Array2D<float> measured = line({0, 8});
    Graph graph(2);
    graph.setEdge(1, 0);
    const Parameters p;
    // The loop's way back claims only mesh point 0, the one point its way out left open.
    const std::vector<float> loopTimes{15 + 245, 15, 20, 25, 30, 35, 40, 45, 50};

    Wavefront front(2, mesh.rows(), 2000);
    front.init(mesh, std::vector<float>{10, 50});
    front.mapToMesh(measured);
    const std::vector<Loop> loops{makeLoop({0, 1}, 0.5f, 0.3f), Loop()};
    front.createLoopband(loops, p);
    EXPECT_EQ(toVector(front.getMeshTimes()), loopTimes);
    front.createWavefront(graph, loops, p);
    EXPECT_EQ(toVector(front.getMeshTimes()), loopTimes);
    EXPECT_EQ(front.getRocKeys().size(), 9u);

    // Without the loop band the graph edge claims the chain.
    Wavefront fresh(2, mesh.rows(), 2000);
    fresh.init(mesh, std::vector<float>{10, 50});
    fresh.mapToMesh(measured);
    fresh.createWavefront(graph, loops, p);
    EXPECT_EQ(toVector(fresh.getMeshTimes()),
              (std::vector<float>{10, 1765, 1520, 1275, 1030, 785, 540, 295, 50}));
}

TEST(Wavefront, timeSeriesWavefrontLetsGraphEdgesOverwriteTheLoopBand) {
    // Point 0 (first activation 10) at 0, point 1 (activations 50, 500) at 8; a loop of weight
    // 50 over both and the graph edge 1 -> 0 with the time-series weight -1.
    const Array2D<float> mesh = line({0, 1, 2, 3, 4, 5, 6, 7, 8});
    const Array2D<float> measured = line({0, 8});
    Array2D<float> timeData(2, 2, 0.0f);
    timeData[0][0] = 10;
    timeData[0][1] = 300;
    timeData[1][0] = 50;
    timeData[1][1] = 500;
    Graph graph(2);
    graph.setEdge(1, 0);
    const Parameters p;
    Wavefront front(2, mesh.rows(), -1);
    front.init(mesh, std::vector<float>{10, 50});
    front.mapToMesh(measured);
    const std::vector<Loop> loops{makeLoop({0, 1}, 0.05f, 0.1f), Loop()};
    front.createLoopband(loops, p, timeData);
    // The loop's way back claims only mesh point 0: 15 + 31.25, truncated.
    EXPECT_EQ(toVector(front.getMeshTimes()),
              (std::vector<float>{46, 15, 20, 25, 30, 35, 40, 45, 50}));
    front.createWavefront(graph, loops, p, timeData);
    // 31.25 per step from point 1 back to point 0, each step on the truncated time before it,
    // no remainder.
    EXPECT_EQ(toVector(front.getMeshTimes()),
              (std::vector<float>{298, 267, 236, 205, 174, 143, 112, 81, 50}));
}

TEST(Wavefront, loopBandFillsOnlyWithinItsBandWidth) {
    // Two points beside the loop's path, 2.9 and 3.5 from it.
    const Array2D<float> mesh =
        points({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}, {4, 2.9f, 0}, {4, 3.5f, 0}});
    const Array2D<float> measured = line({0, 8});
    const Parameters p;
    Wavefront front(2, mesh.rows(), 200);
    front.init(mesh, std::vector<float>{10, 50});
    front.mapToMesh(measured);
    const std::vector<Loop> loops{makeLoop({0, 1}, 0.01f, 0.1f), Loop()};
    front.createLoopband(loops, p);
    EXPECT_EQ(front.getMeshTime(5), 30.0f);
    EXPECT_EQ(front.getMeshTime(6), -1.0f);
    // The wavefront pads with the front distance.
    front.createWavefront(Graph(2), loops, p);
    EXPECT_EQ(front.getMeshTime(6), 30.0f);

    // No loop: no edges, no arrows, no time and no direction anywhere.
    Wavefront empty(2, mesh.rows(), 200);
    empty.init(mesh, std::vector<float>{10, 50});
    empty.mapToMesh(measured);
    std::vector<Loop> none{Loop()};
    empty.createLoopband(none, p);
    for (int i = 0; i < mesh.rows(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(empty.getMeshTime(i), -1.0f);
        EXPECT_TRUE(empty.getArrows(i).empty());
        EXPECT_EQ(hypot3(empty.getDirMesh(i)), 0.0f);
    }
}

TEST(Wavefront, indexedFrameAndDirectionsEqualTheIndexOrderScans) {
    const int savedThreads = omp_get_max_threads();
    const int n = 400;
    const Array2D<float> mesh = scatteredCloud(n, 24, 3u);
    const float padDistance = 6.0f;
    // Arrows on every point leave few points without a direction after the first pass; arrows
    // on one point in twelve leave most of them without one.
    // The neighbourhoods come from the mesh index, or from a table shared as the time-series
    // windows share it; a table of another radius is not used.
    const SpatialGrid index(mesh, n, 2.0f);
    const NeighbourTable table(index, mesh, padDistance, false);
    const NeighbourTable otherRadius(index, mesh, padDistance + 1.0f, false);
    const NeighbourTable* const tables[] = {nullptr, &table, &otherRadius};
    // One thread hands the sums on point by point, several gather them side by side.
    const int threadCounts[] = {1, 4};
    // Points without a time, or none: then a shared table's rows are read as they stand.
    for (const auto& [arrowEvery, untimedEvery] :
         {std::pair{1u, 7u}, std::pair{12u, 7u}, std::pair{1u, 0u}, std::pair{12u, 0u}}) {
        for (const NeighbourTable* shared : tables) {
            for (const int threads : threadCounts) {
                SCOPED_TRACE(testing::Message() << arrowEvery << " " << untimedEvery
                                                << (shared == nullptr ? " index" : " table") << ", "
                                                << threads << " threads");
                omp_set_num_threads(threads);
                ProbeWavefront probe(0, n, 200);
                probe.init(mesh, std::span<const float>());
                probe.shareMeshNeighbours(shared);
                std::mt19937 engine(5u);
                std::vector<float> times(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    const bool untimed = untimedEvery != 0 && engine() % untimedEvery == 0;
                    times[static_cast<std::size_t>(i)] = untimed ? noTime : 1.0f;
                    probe.setAt(i, times[static_cast<std::size_t>(i)]);
                    if (static_cast<unsigned>(i) % arrowEvery == 0) {
                        for (unsigned a = engine() % 4; a > 0; --a) {
                            probe.setArrow(i, static_cast<int>(engine() % n), 200);
                        }
                    }
                }
                probe.createFront(padDistance);

                // The reference: every pair scanned in index order.
                Array2D<float> dense(n, 8, 0.0f);
                const auto record = [&](int i, float dx, float dy, float dz, int k) {
                    const float d = static_cast<float>(k != 0 ? k : 1);
                    dense[i][0] = dx / d;
                    dense[i][1] = dy / d;
                    dense[i][2] = dz / d;
                    dense[i][3] = k != 0 ? hypot3(dense[i][0], dense[i][1], dense[i][2]) : 0.0f;
                    dense[i][4] = times[static_cast<std::size_t>(i)];
                };
                for (int i = 0; i < n; ++i) {
                    if (std::isnan(times[static_cast<std::size_t>(i)])) {
                        continue;
                    }
                    float dx = 0, dy = 0, dz = 0;
                    int k = 0;
                    for (int q = 0; q < n; ++q) {
                        if (!(euclideanDistance(mesh[i], mesh[q]) < padDistance)) {
                            continue;
                        }
                        const float f = q == i ? 1.0f : 0.33333334f;
                        for (const int t : probe.getArrows(q)) {
                            if (euclideanDistance(mesh[t], mesh[q]) < padDistance) {
                                dx += f * (mesh[t][0] - mesh[q][0]);
                                dy += f * (mesh[t][1] - mesh[q][1]);
                                dz += f * (mesh[t][2] - mesh[q][2]);
                                k = truncToInt(static_cast<float>(k) + f);
                            }
                        }
                    }
                    record(i, dx, dy, dz, k);
                }
                const Array2D<float> copy = dense;
                for (int i = 0; i < n; ++i) {
                    if (hypot3(copy[i]) != 0.0f) {
                        continue;
                    }
                    float sx = 0, sy = 0, sz = 0;
                    int count = 0;
                    for (int q = 0; q < n; ++q) {
                        if (euclideanDistance(mesh[i], mesh[q]) < padDistance &&
                            hypot3(copy[q]) != 0.0f) {
                            sx += copy[q][0];
                            sy += copy[q][1];
                            sz += copy[q][2];
                            ++count;
                        }
                    }
                    if (count > 0) {
                        record(i, sx, sy, sz, count);
                    }
                }
                for (int i = 0; i < n; ++i) {
                    for (int c = 0; c < 5; ++c) {
                        ASSERT_TRUE(sameValue(probe.getDirMesh(i)[c], dense[i][c]))
                            << "point " << i << " column " << c << ": " << probe.getDirMesh(i)[c]
                            << " vs " << dense[i][c];
                    }
                }
            }
        }
    }
    omp_set_num_threads(savedThreads);

    // The frame around any direction equals the one built by the linear scans.
    Wavefront front(0, n, 200);
    front.init(mesh, std::span<const float>());
    const Vec3 center = calculateCenter(mesh, n);
    std::mt19937 engine(9u);
    for (int i = 0; i < n; ++i) {
        const Vec3 direction{static_cast<float>(engine() % 2001u) - 1000.0f,
                             static_cast<float>(engine() % 2001u) - 1000.0f,
                             static_cast<float>(engine() % 2001u) - 1000.0f};
        const Vec3 u = normalizeWaveVector(direction.data());
        Vec3 v = dense_scan::binormalWaveVector(mesh, u.data(), i, n);
        Vec3 uv = normalVector(u.data(), v.data());
        checkRotDirection(u.data(), v.data(), uv.data(), center.data(), i, mesh);
        const Mat3 expected = toMatrix(u.data(), v.data(), uv.data());
        const Mat3 actual = front.localFrame(u, i, center);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_TRUE(sameValue(actual[r][c], expected[r][c])) << i << " " << r << c;
            }
        }
    }
}

TEST(Wavefront, emptyPointSetsGiveEmptyFields) {
    // What a single-map run hands on when no mesh point received a time.
    const Array2D<float> none;
    Wavefront front(0, 0, 200);
    front.init(none, static_cast<const float*>(nullptr));
    front.mapToMesh(none);
    const Parameters p;
    const std::vector<Loop> loops{makeLoop({0, 1, 2}, 0.05f, 0.1f), Loop()};
    front.createLoopband(loops, p);
    front.createWavefront(Graph(0), loops, p);
    EXPECT_TRUE(front.getMeshTimes().empty());
    EXPECT_TRUE(front.getRocKeys().empty());
    EXPECT_EQ(front.getDirMeshes().rows(), 0);
    // The loop's nodes lie outside the empty point set: it adds no edge, but keeps its weight.
}

TEST(Wavefront, midpointTableGivesTheFieldsOfTheSearches) {
    // A lattice mesh (equal distances, so the midpoint searches meet ties), measured points
    // between its vertices, some without a first activation, and the edges between near pairs.
    const int meshCount = 600;
    const int n = 80;
    const Array2D<float> mesh = latticeCloud(meshCount, 30, 1.5f, 21u);
    const Array2D<float> measured = scatteredCloud(n, 30, 22u);
    std::mt19937 engine(23u);
    std::vector<float> first(static_cast<std::size_t>(n));
    Array2D<float> timeData(n, 2, 0.0f);
    for (int i = 0; i < n; ++i) {
        const auto t = static_cast<float>(engine() % 200u);
        first[static_cast<std::size_t>(i)] = engine() % 9u == 0 ? noTime : t;
        timeData[i][0] = first[static_cast<std::size_t>(i)];
        timeData[i][1] = t + 150.0f;
    }
    // The table holds every second edge of the graph: the others are searched.
    Graph graph(n);
    Graph halfGraph(n);
    int edges = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j && euclideanDistance(measured[i], measured[j]) < 9.0f &&
                engine() % 2u == 0) {
                graph.setEdge(i, j);
                if (edges++ % 2 == 0) {
                    halfGraph.setEdge(i, j);
                }
            }
        }
    }
    ASSERT_GT(edges, 100);
    const std::vector<Loop> loops{makeLoop({0, 1, 2}, 0.05f, 0.1f), Loop()};
    const Parameters p;

    const auto build = [&](const MidpointTable* table) {
        auto front = std::make_unique<Wavefront>(n, meshCount, -1);
        front->init(mesh, first);
        front->mapToMesh(measured);
        front->useMidpointTable(table);
        std::vector<MeshFields> fields;
        fields.push_back(front->createLoopband(loops, p, timeData));
        fields.push_back(front->createWavefront(graph, loops, p, timeData));
        return std::pair(std::move(front), std::move(fields));
    };
    Wavefront onMesh(n, meshCount, -1);
    onMesh.init(mesh, first);
    onMesh.mapToMesh(measured);
    const auto answer = [&](int i, int j) {
        return onMesh.edgeMidpoints(onMesh.getMeasuredToMesh(i), onMesh.getMeasuredToMesh(j));
    };
    const MidpointTable table(mesh, meshCount, halfGraph, n, answer);
    ASSERT_EQ(table.size(), static_cast<std::size_t>((edges + 1) / 2));
    // A table found on another copy of the mesh is not read.
    const Array2D<float> meshCopy = mesh;
    const MidpointTable otherMesh(meshCopy, meshCount, graph, n, answer);

    const auto [searched, expected] = build(nullptr);
    for (const MidpointTable* shared : {&table, &otherMesh}) {
        SCOPED_TRACE(shared == &table ? "table" : "table of another mesh");
        const auto [front, fields] = build(shared);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            for (int i = 0; i < meshCount; ++i) {
                const auto k = static_cast<std::size_t>(i);
                ASSERT_TRUE(sameValue(fields[f].times[k], expected[f].times[k])) << f << " " << i;
                ASSERT_TRUE(sameValue(fields[f].speeds[k], expected[f].speeds[k])) << f << " " << i;
                for (int c = 0; c < 3; ++c) {
                    ASSERT_TRUE(
                        sameValue(fields[f].directions[i][c], expected[f].directions[i][c]));
                }
            }
            EXPECT_EQ(fields[f].rocKeys, expected[f].rocKeys);
        }
        for (int i = 0; i < meshCount; ++i) {
            ASSERT_EQ(toVector(front->getArrows(i)), toVector(searched->getArrows(i))) << i;
            ASSERT_EQ(toVector(front->getArrowWeights(i)), toVector(searched->getArrowWeights(i)));
        }
    }
}
