#pragma once

#include "core/arrays.h"
#include "detect/sourceDetector.h"
#include "graph/graph.h"

#include <vector>

// The detector of one time window of a time series: per node the pair of its next two
// activations after the window start. It searches the window's front graph for cycles
// (findLoops) and for focal sources (findFocals).
//
// Scores: the cycle time of a cycle is the local cycle length of its first node in the window
// (the difference of its two activations); a cycle is accepted when both deviation scores are
// above 0 and below the detector's bounds, and of two loops at the same place (centres closer
// than 1) the shorter is kept, counting in `amount` how often the place was met again.
//
// `next` is borrowed: the window's activation pairs (#P by 2, as selectAT gives them), owned by
// the pipeline's window step, which outlives the detector.
class TimeSeriesDetector : public SourceDetector {
public:
    TimeSeriesDetector(int count, const Array2D<float>& next, const LoopLimits& limits);
    TimeSeriesDetector(int count, const Array2D<float>&& next, const LoopLimits& limits) = delete;

    // Phases relative to the first node's activation; a node that activated before it is
    // taken at its next activation.
    std::vector<float> checkPhase(const int* arr, int size) const override;
    LoopScores checkPhaseVariance(const int* arr, int size, float length, const float* phases,
                                  const Graph& distances) const override;
    void addLoop(const int* arr, int size, float length, const Graph& gr) override;

    // Breadth-first cycle search of `gr` from every node whose next activation comes before
    // time + 50; candidates of `min` to `max` nodes go to addLoop.
    void findCyclesBfs(const Graph& gr, int time, int min, int max);
    // Searches the window's front graph (when it has more than two edges) and clusters the
    // accepted loops when coreSepSquared is above 0.
    void findLoops(const Graph& gr, int time);
    // Marks as focal every point that activates within the first 50 time units after `time`
    // and into which none of its spatial neighbours in `nb` has an activation edge in `gr`,
    // with an arrow to each of those neighbours.
    void findFocals(const Graph& gr, const Graph& nb, int time);

private:
    const Array2D<float>* next;
};
