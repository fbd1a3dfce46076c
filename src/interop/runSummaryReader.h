#pragma once

#include "interop/resultFiles.h"
#include "interop/runOutput.h"
#include "log/log.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

// The reader of output/summary.json, the engine's one model of a run's answer (docs/outputs.md):
// kavro-export takes the findings it writes and shows from it. It reads schema 2 and every later
// one, whose added keys it ignores; a value the file gives as null (not a number) reads as NaN.

// A node of a loop in path order: its index as in the result files (a reduced point of a single
// map, a map point of a time series), the input mesh's vertex at it (single maps only), its place
// (mm) and its activation time relative to the loop's first node (ms).
struct SummaryLoopNode {
    int node = 0;
    std::optional<int> meshVertex;
    Xyz xyz{};
    float phaseMs = 0;
};

// A loop of the loop search, as a line of the loop file holds it and more.
struct SummaryLoop {
    Xyz centre{};
    int amount = 0;
    float variance = 0;
    float intervar = 0;
    float lengthMm = 0;
    float phaseSpanMs = 0;
    // Its cycle length, when known.
    std::optional<float> cycleMs;
    // The rank of the ranked source that the loop is, when it is one.
    std::optional<int> rank;
    std::vector<SummaryLoopNode> nodes;
};

// A distinct focal point of the focal search and the number of arrows it sends.
struct SummaryFocalPoint {
    int point = 0;
    std::optional<int> meshVertex;
    Xyz xyz{};
    int arrows = 0;
};

// A ranked source, as a row of the sources file holds it, with the loop it is and its path.
struct SummarySource : RankedSourceFields {
    // The index in the time's loops of the loop that a circuit is.
    std::optional<int> loop;
    // A circuit's path round it; empty for a focal site.
    std::vector<Xyz> path;
};

// Where neighbouring points of a plain map differ by more than half its span.
struct SummaryEarlyMeetsLate {
    int pairs = 0;
    int allPairs = 0;
    float lengthMm = 0;
    Xyz centre{};
    float spanMs = 0;
    std::string reading;
};

// What the fields stage ranked at one analysed time.
struct SummaryRanking {
    // Best first.
    std::vector<SummarySource> sources;
    // The top source in words.
    std::string answer;
    // Whether the times were read as periodic (a cycle) rather than plain (one beat).
    bool periodic = false;
    float cycleLengthMs = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::string> warnings;
    std::optional<SummaryEarlyMeetsLate> earlyMeetsLate;
};

// The findings of one analysed time.
struct SummaryTime {
    int time = 0;
    int loopCount = 0;
    int focalPointCount = 0;
    int focalArrowCount = 0;
    std::vector<SummaryLoop> loops;
    std::vector<SummaryFocalPoint> focalPoints;
    // Absent when the fields stage did not run for this time.
    std::optional<SummaryRanking> ranking;
};

struct RunSummaryRecord {
    int schema = 0;
    // What kavro-import added to every LAT (the mapping system shows a time t as t minus it);
    // absent when the map was not imported.
    std::optional<double> latOffsetMs;
    // One per analysed time, ascending.
    std::vector<SummaryTime> times;

    // The time t, or null when the run did not analyse it.
    const SummaryTime* find(int t) const;
};

// The summary.json of the result files `files` (interop/runOutput.h) of the output folder
// `folder`. A folder of an earlier version gives nothing and one WARNING that says the findings
// come from the result files: without summary.json, or with one of schema 1 (before the answer,
// the ranks and the LAT offset). A file that is not such a summary (not JSON, no schema, a key
// missing or of another type) stops with a RunError (data status) naming the file and the key.
std::optional<RunSummaryRecord> readRunSummary(const RunOutput& files, const std::string& folder,
                                               const Log& log);
