#pragma once

#include "detect/reducedPoints.h"
#include "detect/sourceDetector.h"
#include "graph/graph.h"
#include "settings/options.h"
#include "settings/parameters.h"

#include <optional>
#include <vector>

// The detector of a single map: one activation time per node within a cycle of `period`. It
// builds its activation graphs itself, from the reduced point set of the base front, over a
// sweep of neighbour distances, velocity limits and time jumps (findLoopsAll) or for the
// settings of the run (findLoopsSingle), searches each for cycles and clusters the loops at the
// end; findFocals slices the cycle into time slices and records the slices that activation
// leaves without entering them.
//
// Scores: the cycle time is `period`; a cycle is accepted when both deviation scores lie below
// the detector's bounds, and of two loops at the same place (centres closer than 1) the one
// with the smaller product of the deviation scores is kept.
//
// The sweeps run their steps on the OpenMP threads, each step with its own graphs, and hand what
// the steps found to the detector in the order of a sequential sweep (loops to the store, arrows
// to the table, progress lines to the console): the results do not depend on the thread count.
//
// `at` is borrowed: the reduced map's activation times, one per node, owned by the pipeline's
// front, which outlives the detector. The front handed to the searches holds the same times.
class SourceFactoryReg : public SourceFactory {
public:
    SourceFactoryReg(int period, int aop, const float* at, const Options& o);

    // Phases relative to the first node, a negative one moved on by one period; the last node
    // carries the full period.
    std::vector<float> checkPhase(const int* arr, int size) const override;
    LoopScores checkPhaseVariance(const int* arr, int size, float length, const float* phases,
                                  const Graph& distances) const override;
    void addLoop(const int* arr, int size, float length, const Graph& gr) override;

    // Breadth-first cycle search of `gr` from every node that activates in the first quarter of
    // the cycle (a missing activation time passes too); candidates of `min` to `max` nodes go
    // to addLoop.
    void findCyclesBfs(const Graph& gr, int min, int max);

    // One slicing of the cycle into slices of period / threshold (shifted by `shift`): sets the
    // arrows of every counted slice that no activation edge enters from outside. Nothing for a
    // threshold below 1 or a slice width below 1. focalCount becomes the number of points with
    // an arrow.
    void findFocal(const Graph& gr, int threshold, int shift);

    // The focal sweep over neighbour distances and slice counts of `p`.
    void findFocals(const ReducedPoints& front, const Parameters& p, float shift);
    template <typename Front>
    void findFocals(const Front& front, const Parameters& p, float shift) {
        findFocals(reducedPointsOf(front), p, shift);
    }

    // The loop sweep over the distances, velocity limits and jumps of `p`, then clustering.
    // Writes the graph files of the last distance steps into o.root.
    void findLoopsAll(const ReducedPoints& front, const Parameters& p, const Options& o);
    template <typename Front>
    void findLoopsAll(const Front& front, const Parameters& p, const Options& o) {
        findLoopsAll(reducedPointsOf(front), p, o);
    }

    // One loop search with the distance, jump and velocity limits of `o`, then clustering.
    // Writes the graph files only with the graph option.
    void findLoopsSingle(const ReducedPoints& front, const Parameters& p, const Options& o);
    template <typename Front>
    void findLoopsSingle(const Front& front, const Parameters& p, const Options& o) {
        findLoopsSingle(reducedPointsOf(front), p, o);
    }

    int getPeriod() const { return period; }
    const float* getAt() const { return at; }

private:
    // A candidate cycle that passed the score bounds, with the product of its deviation scores.
    struct ScoredLoop {
        Loop loop;
        float product;
    };
    // The record of a candidate cycle of `gr` when it passes the score bounds. Reads only.
    std::optional<ScoredLoop> scoreLoop(const int* arr, int size, float length,
                                        const Graph& gr) const;
    // Stores a scored candidate as a new loop or lets it compete with the stored duplicate.
    void storeLoop(const ScoredLoop& candidate);
    // The start nodes of findCyclesBfs.
    std::vector<bool> bfsStarts(const Graph& gr) const;
    // The scored candidates of the search of `gr` (when it has more than two edges), in the
    // order the search finds them. Reads only.
    std::vector<ScoredLoop> collectLoops(const Graph& gr) const;
    // Searches `gr` when it has more than two edges.
    void searchGraph(const Graph& gr);
    // The arrows of one slicing (see findFocal) added to `arrows`; false when the threshold or
    // the slice width leaves nothing to slice. Reads the detector only.
    bool markFocal(const Graph& gr, int threshold, int shift, FocalArrows& arrows) const;
    // Clusters the accepted loops and logs the outcome of a loop search.
    void finishLoopSearch();

    int period;
    const float* at;
};
