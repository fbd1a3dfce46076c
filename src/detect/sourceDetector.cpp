#include "detect/sourceDetector.h"

#include "core/parallel.h"
#include "core/statistics.h"
#include "detect/cyclePath.h"
#include "detect/loopClustering.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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
    // Kept from one cycle to the next of the thread: a search scores many.
    thread_local std::vector<float> estimate;
    estimate.resize(static_cast<std::size_t>(size));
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

namespace {

// The breadth-first searches of forEachCycle over one graph: the graph's edge targets as
// compressed rows (the searches read nothing else of an edge) and the nodes closing a cycle to
// each start, shared; the marks, parents and queue of one search at a time, its own.
class CycleSearch {
public:
    CycleSearch(const Graph& gr, const ClosingEdges& closing, std::span<const int> rowStart,
                std::span<const int> targets)
        : gr_(gr), closing_(closing), rowStart_(rowStart), targets_(targets),
          marks_(static_cast<std::size_t>(gr.getSize()), 0),
          parent_(static_cast<std::size_t>(gr.getSize()), -1) {
        queue_.reserve(static_cast<std::size_t>(gr.getSize()) + 1);
    }

    // The search from v: every candidate of `min` to `max` nodes goes to `found`, in the order
    // of discovery.
    template <typename Found>
    void from(int v, int min, int max, Found&& found) {
        const std::span<const int> closingNodes = closing_.into(v);
        int undiscovered = static_cast<int>(closingNodes.size());
        if (undiscovered == 0) {
            return;
        }
        for (int u : closingNodes) {
            marks_[static_cast<std::size_t>(u)] |= closesToStart;
        }
        queue_.clear();
        queue_.push_back(v);
        // The start node is not marked: reaching it again queues it once more.
        for (std::size_t head = 0; head < queue_.size() && undiscovered > 0; ++head) {
            const int current = queue_[head];
            const auto ck = static_cast<std::size_t>(current);
            const int* const end = targets_.data() + rowStart_[ck + 1];
            for (const int* next = targets_.data() + rowStart_[ck]; next != end; ++next) {
                const int w = *next;
                const auto wk = static_cast<std::size_t>(w);
                const unsigned char mark = marks_[wk];
                if ((mark & discovered) != 0) {
                    continue;
                }
                queue_.push_back(w);
                marks_[wk] = mark | discovered;
                parent_[wk] = current;
                if ((mark & closesToStart) == 0) {
                    continue;
                }
                --undiscovered;
                if (current != v) {
                    const int size = getSize(w, v, parent_);
                    if (min <= size && size <= max) {
                        setCycle(w, v, parent_, size, cycle_);
                        const float length = getCycleLength(cycle_.data(), size, gr_);
                        found(std::as_const(cycle_), length);
                    }
                }
                if (undiscovered == 0) {
                    break;
                }
            }
        }
        for (int w : queue_) {
            marks_[static_cast<std::size_t>(w)] = 0;
            parent_[static_cast<std::size_t>(w)] = -1;
        }
        for (int u : closingNodes) {
            marks_[static_cast<std::size_t>(u)] = 0;
        }
    }

private:
    // Per node, whether the current search discovered it and whether it has an edge back to the
    // current start, in one byte, so that an edge reads one mark; reset after every search
    // through the list of the nodes it touched, with the parent links.
    static constexpr unsigned char discovered = 1;
    static constexpr unsigned char closesToStart = 2;

    const Graph& gr_;
    const ClosingEdges& closing_;
    std::span<const int> rowStart_;
    std::span<const int> targets_;
    std::vector<unsigned char> marks_;
    // The nodes of the cycle just found.
    std::vector<int> cycle_;
    std::vector<int> parent_;
    std::vector<int> queue_;
};

// The candidates of a run of searches, kept for the caller's sink: their nodes one after the
// other.
struct FoundCycles {
    std::vector<int> nodes;
    std::vector<int> sizes;
    std::vector<float> lengths;
};

} // namespace

void SourceDetector::forEachCycle(const Graph& gr, int min, int max,
                                  const std::vector<bool>& startsSearch, const CycleSink& found) {
    const int n = gr.getSize();
    const auto count = static_cast<std::size_t>(n);
    // A search from v can only propose a candidate at the discovery of a node with an edge of
    // value 1 back to v, so it stops once all of them are discovered.
    const ClosingEdges closing(gr);
    std::vector<int> rowStart(count + 1, 0);
    std::vector<int> targets;
    targets.reserve(static_cast<std::size_t>(std::max(gr.getEdgeCount(), 0)));
    for (int u = 0; u < n; ++u) {
        for (const int w : gr.outEdges(u)) {
            targets.push_back(w);
        }
        rowStart[static_cast<std::size_t>(u) + 1] = static_cast<int>(targets.size());
    }
    if (!parallelForSpreads()) {
        CycleSearch search(gr, closing, rowStart, targets);
        for (int v = 0; v < n; ++v) {
            if (startsSearch[static_cast<std::size_t>(v)]) {
                search.from(v, min, max, [&](const std::vector<int>& arr, float length) {
                    found(arr.data(), static_cast<int>(arr.size()), length);
                });
            }
        }
        return;
    }
    // Side by side, runs of consecutive starts keep their candidates, which then go to the sink
    // run after run: the order of one search after the other.
    constexpr int startsPerRun = 32;
    const int runs = (n + startsPerRun - 1) / startsPerRun;
    std::vector<FoundCycles> kept(static_cast<std::size_t>(runs));
    parallelFor(runs, 1, [&](std::int64_t r) {
        CycleSearch search(gr, closing, rowStart, targets);
        FoundCycles& out = kept[static_cast<std::size_t>(r)];
        const int first = static_cast<int>(r) * startsPerRun;
        for (int v = first; v < std::min(n, first + startsPerRun); ++v) {
            if (startsSearch[static_cast<std::size_t>(v)]) {
                search.from(v, min, max, [&](const std::vector<int>& arr, float length) {
                    out.nodes.insert(out.nodes.end(), arr.begin(), arr.end());
                    out.sizes.push_back(static_cast<int>(arr.size()));
                    out.lengths.push_back(length);
                });
            }
        }
    });
    for (const FoundCycles& run : kept) {
        std::size_t at = 0;
        for (std::size_t c = 0; c < run.sizes.size(); ++c) {
            found(run.nodes.data() + at, run.sizes[c], run.lengths[c]);
            at += static_cast<std::size_t>(run.sizes[c]);
        }
    }
}

void SourceDetector::clusterAcceptedLoops(int coreSepSquaredLimit) {
    clustered_ = clusterLoops(stored.list(), loopCount, coreSepSquaredLimit);
    isClustered_ = true;
}
