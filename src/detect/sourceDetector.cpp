#include "detect/sourceDetector.h"

#include "core/statistics.h"
#include "detect/cyclePath.h"
#include "detect/loopClustering.h"

namespace {

// Per node v, the nodes u with an edge u -> v of value 1, ascending, as compressed rows.
class ClosingEdges {
public:
    explicit ClosingEdges(const Graph& gr) : start_(static_cast<std::size_t>(gr.getSize()) + 1, 0) {
        const int n = gr.getSize();
        for (int u = 0; u < n; ++u) {
            for (const Graph::Edge& e : gr.edgeRow(u)) {
                if (e.weight == 1) {
                    ++start_[static_cast<std::size_t>(e.target) + 1];
                }
            }
        }
        for (std::size_t k = 1; k < start_.size(); ++k) {
            start_[k] += start_[k - 1];
        }
        from_.resize(static_cast<std::size_t>(start_.back()));
        std::vector<int> next(start_.begin(), start_.end() - 1);
        for (int u = 0; u < n; ++u) {
            for (const Graph::Edge& e : gr.edgeRow(u)) {
                if (e.weight == 1) {
                    int& slot = next[static_cast<std::size_t>(e.target)];
                    from_[static_cast<std::size_t>(slot++)] = u;
                }
            }
        }
    }

    std::span<const int> into(int v) const {
        const auto k = static_cast<std::size_t>(v);
        return std::span<const int>(from_).subspan(
            static_cast<std::size_t>(start_[k]),
            static_cast<std::size_t>(start_[k + 1] - start_[k]));
    }

private:
    std::vector<int> start_;
    std::vector<int> from_;
};

} // namespace

#include <algorithm>
#include <cmath>

SourceDetector::SourceDetector(int count_, const LoopLimits& limits)
    : count(count_), variance(limits.variance), intervar(limits.intervar),
      minSize(static_cast<float>(limits.minArrows)), coreSepSquared(limits.coreSepSquared),
      focals(count_) {}

float SourceDetector::checkPhaseRange(const float* phases, int size) {
    if (size < 1) {
        return 0.0f;
    }
    for (int i = 0; i + 1 < size; ++i) {
        if (phases[i + 1] - phases[i] <= 0.0f) {
            return -1.0f;
        }
    }
    return phases[size - 1] - phases[0];
}

int SourceDetector::firstStoredNear(const Loop& loop, float radius) const {
    return stored.firstWithin(loop.getCore(), radius);
}

const std::vector<Loop>& SourceDetector::getLoops() const {
    return isClustered_ ? clustered_ : stored.list();
}

LoopScores SourceDetector::scoreCycle(const int* arr, int size, float length, const float* phases,
                                      const Graph& distances, float c) const {
    // Uniform propagation: the travelled path length up to each node, turned into time at the
    // speed that closes the loop in exactly one cycle time.
    const float speed = length / c;
    std::vector<float> estimate(static_cast<std::size_t>(size));
    float cur = 0.0f;
    float maxDev = -1.0f;
    for (int i = 0; i < size; ++i) {
        const auto k = static_cast<std::size_t>(i);
        estimate[k] = cur / speed;
        cur += distances.getDistance(arr[i], arr[(i + 1) % size]);
        const float dev = std::fabs(estimate[k] - phases[i]);
        if (dev > maxDev) {
            maxDev = dev;
        }
    }
    return {standardDeviation(estimate.data(), phases, size, c * intervar) / c, maxDev / c,
            checkPhaseRange(phases, size) / c};
}

void SourceDetector::searchCycles(const Graph& gr, int min, int max,
                                  const std::vector<bool>& startsSearch) {
    forEachCycle(gr, min, max, startsSearch, [this, &gr](const int* arr, int size, float length) {
        addLoop(arr, size, length, gr);
    });
}

void SourceDetector::forEachCycle(const Graph& gr, int min, int max,
                                  const std::vector<bool>& startsSearch, const CycleSink& found) {
    const int n = gr.getSize();
    const auto count = static_cast<std::size_t>(n);
    // A search from v can only propose a candidate at the discovery of a node with an edge of
    // value 1 back to v, so it stops once all of them are discovered.
    const ClosingEdges closing(gr);
    // The targets of every node's edges as compressed rows: the searches read nothing else of
    // an edge.
    std::vector<int> rowStart(count + 1, 0);
    std::vector<int> targets;
    targets.reserve(static_cast<std::size_t>(std::max(gr.getEdgeCount(), 0)));
    for (int u = 0; u < n; ++u) {
        for (const int w : gr.outEdges(u)) {
            targets.push_back(w);
        }
        rowStart[static_cast<std::size_t>(u) + 1] = static_cast<int>(targets.size());
    }
    // Per node, whether the current search discovered it and whether it has an edge back to the
    // current start, in one byte, so that an edge reads one mark; reset after every search
    // through the list of the nodes it touched, with the parent links.
    constexpr unsigned char discovered = 1;
    constexpr unsigned char closesToStart = 2;
    std::vector<unsigned char> marks(count, 0);
    std::vector<int> parent(count, -1);
    std::vector<int> queue;
    queue.reserve(count + 1);
    for (int v = 0; v < n; ++v) {
        const auto vk = static_cast<std::size_t>(v);
        const std::span<const int> closingNodes = closing.into(v);
        int undiscovered = static_cast<int>(closingNodes.size());
        if (!startsSearch[vk] || undiscovered == 0) {
            continue;
        }
        for (int u : closingNodes) {
            marks[static_cast<std::size_t>(u)] |= closesToStart;
        }
        queue.clear();
        queue.push_back(v);
        // The start node is not marked: reaching it again queues it once more.
        for (std::size_t head = 0; head < queue.size() && undiscovered > 0; ++head) {
            const int current = queue[head];
            const auto ck = static_cast<std::size_t>(current);
            const int* const end = targets.data() + rowStart[ck + 1];
            for (const int* next = targets.data() + rowStart[ck]; next != end; ++next) {
                const int w = *next;
                const auto wk = static_cast<std::size_t>(w);
                const unsigned char mark = marks[wk];
                if ((mark & discovered) != 0) {
                    continue;
                }
                queue.push_back(w);
                marks[wk] = mark | discovered;
                parent[wk] = current;
                if ((mark & closesToStart) == 0) {
                    continue;
                }
                --undiscovered;
                if (current != v) {
                    const int size = getSize(w, v, parent);
                    if (min <= size && size <= max) {
                        const std::vector<int> arr = setCycle(w, v, parent, size);
                        const float length = getCycleLength(arr.data(), size, gr);
                        found(arr.data(), size, length);
                    }
                }
                if (undiscovered == 0) {
                    break;
                }
            }
        }
        for (int w : queue) {
            marks[static_cast<std::size_t>(w)] = 0;
            parent[static_cast<std::size_t>(w)] = -1;
        }
        for (int u : closingNodes) {
            marks[static_cast<std::size_t>(u)] = 0;
        }
    }
}

void SourceDetector::clusterAcceptedLoops(int coreSepSquaredLimit) {
    clustered_ = clusterLoops(stored.list(), loopCount, coreSepSquaredLimit);
    isClustered_ = true;
}
