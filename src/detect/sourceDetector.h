#pragma once

#include "detect/focalArrows.h"
#include "detect/loop.h"
#include "detect/loopStore.h"
#include "graph/graph.h"

#include <functional>
#include <span>
#include <vector>

// The most nodes a loop of the cycle searches can have.
inline constexpr int maxLoopNodes = 999;

// The limits of loop acceptance and clustering, as the run's options give them.
struct LoopLimits {
    // A loop is kept when its deviation scores lie below these (fractions of the cycle time).
    float variance = 0.3f;
    float intervar = 0.3f;
    // Fewest nodes of a loop.
    int minArrows = 6;
    // Loops whose centres lie at a squared distance (mm^2) of at most this value, truncated to
    // a whole number, join one cluster; 0 or less leaves a time window unclustered.
    float coreSepSquared = 10.0f;
};

// What one analysis finds: the accepted reentrant loops and the focal arrows. The cycle search
// hands every candidate cycle to addLoop, which scores its phases against the activation times,
// drops it, stores it as a new loop, or lets it compete with the stored loop whose centre lies
// closer than 1 (the same loop, found again). The derived detectors give the phases, the
// scores and the acceptance rule of a single map (SingleMapDetector) and of one time window of a
// time series (TimeSeriesDetector).
//
// Loops: every accepted new loop is stored (no fixed capacity) and counted in loopCount, and
// the list of loops always ends with an empty record. Clustering replaces the published list
// by one loop per cluster; loopCount keeps the number of loops accepted before it. Loops accepted
// after a clustering join the accepted loops; the published list changes at the next clustering.
//
// A detector is used by one thread.
class SourceDetector {
public:
    // A detector over `count` nodes.
    SourceDetector(int count, const LoopLimits& limits);
    virtual ~SourceDetector() = default;
    SourceDetector(const SourceDetector&) = delete;
    SourceDetector& operator=(const SourceDetector&) = delete;

    // Per node of the cycle, its activation time relative to the first node (element 0 is 0).
    virtual std::vector<float> checkPhase(const int* arr, int size) const = 0;
    // The scores of the cycle `arr` of `size` nodes and closed length `length` against
    // uniform propagation round it in one cycle time; the edge lengths are read from
    // `distances`.
    virtual LoopScores checkPhaseVariance(const int* arr, int size, float length,
                                          const float* phases, const Graph& distances) const = 0;
    // Scores the candidate cycle and stores it, lets it replace a stored duplicate, or drops
    // it. `gr` is the graph the cycle was found in (its distances and coordinates).
    virtual void addLoop(const int* arr, int size, float length, const Graph& gr) = 0;

    // The last phase minus the first, or -1 when a phase does not rise above the one before it;
    // 0 for a single phase.
    static float checkPhaseRange(const float* phases, int size);
    // The index of the first stored loop whose centre lies closer than `radius` to the centre
    // of `loop`, or -1.
    int firstStoredNear(const Loop& loop, float radius) const;

    int getCount() const { return count; }
    int getLoopCount() const { return loopCount; }
    int getFocalCount() const { return focalCount; }
    float getMinVar() const { return minVar; }
    float getCoreSepSquared() const { return coreSepSquared; }
    // The list of loops, ended by an empty record: the accepted loops in store order, or after
    // clustering one loop per cluster.
    const std::vector<Loop>& getLoops() const;
    // A copy of record i of that list.
    Loop getLoop(int i) const { return getLoops()[static_cast<std::size_t>(i)]; }
    const FocalArrows& getFocals() const { return focals; }

protected:
    // The scores of a cycle for the cycle time `c`.
    LoopScores scoreCycle(const int* arr, int size, float length, const float* phases,
                          const Graph& distances, float c) const;
    // A candidate cycle of the search: its nodes, their count and its closed length.
    using CycleSink = std::function<void(const int* arr, int size, float length)>;
    // Breadth-first cycle search over every node v with startsSearch[v], in increasing v; every
    // candidate of `min` to `max` nodes goes to `found`, in the order of discovery. Reads `gr`
    // only.
    static void forEachCycle(const Graph& gr, int min, int max,
                             const std::vector<bool>& startsSearch, const CycleSink& found);
    // The same search with every candidate going to addLoop.
    void searchCycles(const Graph& gr, int min, int max, const std::vector<bool>& startsSearch);
    // Replaces the published list by the best loop of each cluster of the accepted loops.
    void clusterAcceptedLoops(int coreSepSquaredLimit);

    int count;
    int loopCount = 0;
    int focalCount = 0;
    float range = 1.0f;
    float variance;
    float intervar;
    float minSize;
    float maxSize = static_cast<float>(maxLoopNodes);
    float coreSepSquared;
    LoopStore stored;
    FocalArrows focals;
    float minVar = 500.0f;

private:
    std::vector<Loop> clustered_;
    bool isClustered_ = false;
};
