#pragma once

#include "detect/sourceDetector.h"
#include "graph/graph.h"
#include "input/points.h"
#include "log/log.h"
#include "settings/parameters.h"

#include <optional>
#include <vector>

// The detector of a single map: one activation time per node within a cycle of `period`. It
// builds its activation graphs itself, from the points it is given (the reduced map), over a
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
// The points and the log are borrowed: they must outlive the detector.
class SingleMapDetector : public SourceDetector {
public:
    SingleMapDetector(int period, const MapPoints& points, const LoopLimits& limits,
                      const Log& log);

    // The settings of a single loop search.
    struct FixedSearch {
        float distance; // neighbour distance, mm
        int jump;       // ms between the two merged graphs
        float cvmin;    // mm/ms
        float cvmax;    // mm/ms
    };
    // The graphs a loop search leaves for the graph files: an activation graph and the neighbour
    // graph it was built on.
    struct SearchGraphs {
        Graph activation;
        Graph neighbours;
    };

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

    // The focal sweep over neighbour distances and slice counts of `p`, on at most `workers`
    // threads (all when 0).
    void findFocals(const Parameters& p, float shift, int workers = 0);

    // The loop sweep over the distances, velocity limits and jumps of `p`, then clustering, on
    // at most `workers` threads (all when 0). Returns the graphs of the sweep's last combination
    // within the last distance step (the graph files of a sweep), if the sweep reached that step.
    std::optional<SearchGraphs> findLoopsAll(const Parameters& p, int workers = 0);

    // The neighbour distances of a sweep from `min` to `max` in steps of `delta`, as the sweeps
    // lay them out.
    static std::vector<float> sweepDistances(float min, float max, float delta);

    // One loop search with the given settings, then clustering. Returns its graphs.
    SearchGraphs findLoopsSingle(const Parameters& p, const FixedSearch& search);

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
    const MapPoints& points;
    const float* at;
    const Log& log;
};
