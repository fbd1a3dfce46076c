#include "detect/mapFixtures.h"
#include "detect/singleMapDetector.h"
#include "detect/timeSeriesDetector.h"
#include "support/testSupport.h"

#include <deque>
#include <gtest/gtest.h>
#include <limits>
#include <omp.h>
#include <random>
#include <utility>

namespace {

using Cycles = std::vector<std::vector<int>>;

// Detectors that record the candidates the search proposes instead of scoring them.
// What a recording single-map detector borrows, made before the detector that keeps references.
struct RecordedInputs {
    explicit RecordedInputs(const std::vector<float>& lat)
        : recordedPoints(fixtures::timesOnly(lat)) {}
    MapPoints recordedPoints;
    testing_support::CapturedLog quiet;
};

class RecordingSingleMap : private RecordedInputs, public SingleMapDetector {
public:
    // A recording detector over points with the times `lat`, cycle length 200.
    explicit RecordingSingleMap(const std::vector<float>& lat)
        : RecordedInputs(lat), SingleMapDetector(200, recordedPoints, LoopLimits{}, quiet.log()) {}
    void addLoop(const int* arr, int size, float length, const Graph&) override {
        candidates.emplace_back(arr, arr + size);
        lengths.push_back(length);
    }
    Cycles candidates;
    std::vector<float> lengths;
};

class RecordingTimeSeries : public TimeSeriesDetector {
public:
    using TimeSeriesDetector::TimeSeriesDetector;
    void addLoop(const int* arr, int size, float, const Graph&) override {
        candidates.emplace_back(arr, arr + size);
    }
    Cycles candidates;
};

// A graph over n points on a line 1 apart with the given edges, each with the distance of its
// two points.
struct Fixture {
    Fixture(int n, const std::vector<std::pair<int, int>>& edges)
        : coord(n, 3, 0.0f), gr(n, &coord) {
        for (int i = 0; i < n; ++i) {
            coord[i][0] = static_cast<float>(i);
        }
        for (const auto& [from, to] : edges) {
            gr.setEdge(from, to);
            gr.setDistance(from, to, std::abs(static_cast<float>(from - to)));
            gr.setDistance(to, from, std::abs(static_cast<float>(from - to)));
        }
    }
    Array2D<float> coord;
    Graph gr;
};

Cycles searchSingleMap(const Fixture& f, const std::vector<float>& lat, int min = 3,
                       int max = 999) {
    RecordingSingleMap detector(lat);
    detector.findCyclesBfs(f.gr, min, max);
    return detector.candidates;
}

// The search written directly over the dense edge table: every dequeued node scans its whole
// row, and every start node searches until its queue is empty.
Cycles denseSearch(const Graph& gr, const std::vector<bool>& starts, int min, int max) {
    const int n = gr.getSize();
    Cycles found;
    std::deque<int> queue;
    for (int v = 0; v < n; ++v) {
        if (!starts[static_cast<std::size_t>(v)]) {
            continue;
        }
        std::vector<int> pos(static_cast<std::size_t>(n), 0);
        std::vector<int> parent(static_cast<std::size_t>(n), -1);
        queue.push_back(v);
        while (!queue.empty()) {
            const int current = queue.front();
            queue.pop_front();
            for (int w = 0; w < n; ++w) {
                if (gr.getEdge(current, w) <= 0 || pos[static_cast<std::size_t>(w)] != 0) {
                    continue;
                }
                queue.push_back(w);
                pos[static_cast<std::size_t>(w)] = 1;
                parent[static_cast<std::size_t>(w)] = current;
                if (current != v && gr.getEdge(w, v) == 1) {
                    std::vector<int> path{w};
                    for (int k = parent[static_cast<std::size_t>(w)]; k != v;
                         k = parent[static_cast<std::size_t>(k)]) {
                        path.insert(path.begin(), k);
                    }
                    path.insert(path.begin(), v);
                    const int size = static_cast<int>(path.size());
                    if (min <= size && size <= max) {
                        found.push_back(path);
                    }
                }
            }
        }
    }
    return found;
}

} // namespace

TEST(CycleSearch, proposesTheBreadthFirstTreePathOfEveryClosingNode) {
    const std::vector<std::pair<int, int>> square{{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    std::vector<std::pair<int, int>> chorded = square;
    chorded.emplace_back(0, 2);
    const float late = 100.0f;
    const struct {
        const char* name;
        int n;
        std::vector<std::pair<int, int>> edges;
        std::vector<float> lat;
        int min;
        Cycles expected;
    } cases[] = {
        {"triangle, every node starts",
         3,
         {{0, 1}, {1, 2}, {2, 0}},
         {0, 10, 20},
         3,
         {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}}},
        {"two-node cycle", 2, {{0, 1}, {1, 0}}, {0, 0}, 3, {}},
        {"square with a chord", 4, chorded, {0, late, late, late}, 3, {{0, 2, 3}}},
        {"square with a chord, min 4", 4, chorded, {0, late, late, late}, 4, {}},
        {"square", 4, square, {0, late, late, late}, 3, {{0, 1, 2, 3}}},
        // Two equally short ways to 3: the one through the lower index is found first.
        {"equal paths",
         4,
         {{0, 2}, {0, 1}, {1, 3}, {2, 3}, {3, 0}},
         {0, late, late, late},
         3,
         {{0, 1, 3}}},
        // Two closing nodes from one start, and a node seen again adds nothing.
        {"two closing nodes",
         5,
         {{0, 1}, {1, 2}, {2, 0}, {1, 3}, {3, 4}, {4, 0}, {2, 4}},
         {0, late, late, late, late},
         3,
         {{0, 1, 2}, {0, 1, 2, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f(c.n, c.edges);
        EXPECT_EQ(searchSingleMap(f, c.lat, c.min), c.expected);
    }
}

TEST(CycleSearch, candidateLengthClosesThePath) {
    const Fixture f(4, {{0, 2}, {2, 3}, {3, 0}, {0, 1}});
    const std::vector<float> lat{0, 100, 100, 100};
    RecordingSingleMap detector(lat);
    detector.findCyclesBfs(f.gr, 3, 999);
    ASSERT_EQ(detector.candidates, (Cycles{{0, 2, 3}}));
    EXPECT_EQ(detector.lengths, (std::vector<float>{2.0f + 1.0f + 3.0f}));
}

TEST(CycleSearch, singleMapStartsInTheFirstQuarterOfTheCycle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float lat;
        bool starts;
    } cases[] = {{0.0f, true}, {50.0f, true}, {50.01f, false}, {-0.5f, false}, {nan, true}};
    const Fixture f(3, {{0, 1}, {1, 2}, {2, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lat);
        EXPECT_EQ(searchSingleMap(f, {c.lat, 100, 100}), (c.starts ? Cycles{{0, 1, 2}} : Cycles{}));
    }
}

TEST(CycleSearch, timeSeriesStartsInTheFirst50TimeUnitsOfTheWindow) {
    const Fixture f(3, {{0, 1}, {1, 2}, {2, 0}});
    const struct {
        float first;
        bool starts;
    } cases[] = {{1049.0f, true}, {1050.0f, false}, {900.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Array2D<float> ats(3, 2, 2000.0f);
        ats[0][0] = c.first;
        RecordingTimeSeries detector(3, ats, LoopLimits{});
        detector.findCyclesBfs(f.gr, 1000, 3, 999);
        EXPECT_EQ(detector.candidates, (c.starts ? Cycles{{0, 1, 2}} : Cycles{}));
    }
}

TEST(CycleSearch, findLoopsSearchesOnlyGraphsWithMoreThanTwoEdges) {
    Array2D<float> ats(3, 2, 1000.0f);
    LoopLimits limits;
    limits.minArrows = 3;
    for (int edgeCountChange : {0, -1}) {
        SCOPED_TRACE(edgeCountChange);
        Fixture f(3, {{0, 1}, {1, 2}, {2, 0}});
        f.gr.addEdgeCount(edgeCountChange);
        RecordingTimeSeries detector(3, ats, limits);
        detector.findLoops(f.gr, 1000);
        EXPECT_EQ(detector.candidates.size(), edgeCountChange == 0 ? 3u : 0u);
    }
}

// The search over out-edge ranges, stopping once every closing node is discovered, must
// propose exactly the candidates, in exactly the order, of the search over the dense table.
TEST(CycleSearch, matchesTheSearchOverTheDenseEdgeTable) {
    std::mt19937 engine(3);
    const int savedThreads = omp_get_max_threads();
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        // Up to a hundred nodes: on several threads, runs of starts are searched side by side.
        const int n = 5 + static_cast<int>(engine() % 100);
        std::vector<std::pair<int, int>> edges;
        const std::mt19937::result_type density = 2 + engine() % 12;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (i != j && engine() % 100 < density) {
                    edges.emplace_back(i, j);
                }
            }
        }
        Fixture f(n, edges);
        // Weights above 1 are followed but never close a cycle.
        for (int k = 0; k < n; ++k) {
            const int i = static_cast<int>(engine() % static_cast<unsigned>(n));
            if (f.gr.findNextNeighbour(i, 0) != -1 && engine() % 4 == 0) {
                f.gr.incrementEdge(i, f.gr.findNextNeighbour(i, 0));
            }
        }
        std::vector<float> lat(static_cast<std::size_t>(n));
        std::vector<bool> starts(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            lat[static_cast<std::size_t>(i)] = static_cast<float>(engine() % 80);
            starts[static_cast<std::size_t>(i)] = lat[static_cast<std::size_t>(i)] <= 50.0f;
        }
        const int min = 3 + static_cast<int>(engine() % 3);
        const int max = min + static_cast<int>(engine() % 6);
        const Cycles expected = denseSearch(f.gr, starts, min, max);
        for (const int threads : {1, 4}) {
            omp_set_num_threads(threads);
            EXPECT_EQ(searchSingleMap(f, lat, min, max), expected) << threads << " threads";
        }
    }
    omp_set_num_threads(savedThreads);
}

TEST(CycleSearch, rotationsOfOneLoopAreStoredOnce) {
    // An equilateral triangle whose three rotations are all accepted and share their centre.
    Array2D<float> coord(3, 3, 0.0f);
    coord[1][0] = 10.0f;
    coord[2][0] = 5.0f;
    coord[2][1] = 8.660254f;
    Graph gr(3, &coord);
    for (int i = 0; i < 3; ++i) {
        gr.setEdge(i, (i + 1) % 3);
        gr.setDistance(i, (i + 1) % 3, 10.0f);
    }
    LoopLimits limits;
    limits.variance = 0.9f;
    limits.intervar = 0.9f;
    const MapPoints points{coord, {0, 20, 40}};
    const testing_support::CapturedLog quiet;
    SingleMapDetector detector(200, points, limits, quiet.log());
    detector.findCyclesBfs(gr, 3, 999);
    EXPECT_EQ(detector.getLoopCount(), 1);
    EXPECT_TRUE(isEndOfLoops(detector.getLoop(1)));
}
