#pragma once

#include "engineRun.h"
#include "random.h"
#include "sampling.h"
#include "settings/fieldSettings.h"
#include "truth.h"

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace validate {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double median(std::vector<double> v);
double mean(const std::vector<double>& v);

constexpr int methodCount = 4;
extern const char* const methodNames[methodCount];

// The measures of the accuracy table, for one case.
struct CaseResult {
    Pattern pattern;
    int points = 0;
    double latRmse = nan;
    double nnRmse = nan;
    double snr = nan;
    double snrNearest = nan;
    double medianRel[methodCount];
    double bias[methodCount];
    double direction[methodCount];
    double topDistance = nan;
    bool topKindRight = false;
    int falseSites = 0;
    double seconds = 0.0;
};

// The interpolation measures and the velocity errors, in the process, with the maps layer: the
// RMSE of the mesh times against the truth at the vertices; the hold-out SNR (10 % of the points
// held out, NMSE = sum of squared errors / sum of squared deviations from the mean, SNR = 20
// log10(1 / NMSE)) of the stage and of nearest-neighbour interpolation on the same split; per
// velocity method the median relative speed error, the median signed relative error (bias) and
// the median direction error (at the points, or at the vertices within 5 mm of a point; 5 mm
// around a focus and 3 mm around a line of block are left out).
void measureFields(const Case& c, const Sampled& s, const FieldSettings& settings, Random& rnd,
                   CaseResult& r);

// The ranking measures of the accuracy table from the sources file of the engine run in `root`:
// the distance of the top-ranked source to the truth (a focus, or the circuit's axis) and the
// focal sites more than 5 mm from every true focus.
void measureRanking(const EngineCase& c, const std::filesystem::path& root, CaseResult& r);

// The robustness measures of one case, all from the files of the engine run.
struct Robustness {
    std::string scenario;
    int number = 0;
    std::string folder;
    std::string anatomy;
    bool triangles = true;
    int points = 0;
    int vertices = 0;
    double cycleLength = nan;
    bool periodicTruth = false;
    std::string note;
    int status = -1;
    std::string error;
    std::vector<std::string> warnings;
    std::string reading; // "plain", "periodic", or empty without summary
    bool readingRight = false;
    std::string topKind; // "focal", "circuit", or empty without sources
    Point3 top{nan, nan, nan};
    double topDistance = nan; // to the nearest focus, or to the circuit's axis
    bool topRight = false;
    bool bystanderFirst = false;
    std::string bystander; // the obstacle whose axis the top circuit lies on
    // A circuit ranked first that is neither right nor on an obstacle's axis but within 5 mm of
    // the line of block.
    bool topOnLine = false;
    double lineDistance = nan; // of the top source to the line of block
    // Focal sites within 5 mm of an isolated early point, and whether the top source is one.
    int decoySites = 0;
    bool topOnDecoy = false;
    // The rank and score of the first right source (rank 0: none), and the best score of a
    // circuit on a bystander's axis (NaN: none).
    int trueRank = 0;
    double trueScore = nan;
    double bystanderScore = nan;
    int sources = 0;
    int falseSites = 0;
    // Plain maps read as plain: how far the mesh times leave the range of the map's times.
    double overshoot = nan;
    int beyondZero = 0;
    int beyondMargin = 0;
    double maxSpeedFields = nan;
    // Where the largest speed of the fields file lies: its vertex, distance to the nearest
    // point, whether a mesh defect made it; and the largest speed within 5 mm of a point.
    int maxSpeedVertex = -1;
    double maxSpeedDistance = nan;
    bool maxSpeedOnDefect = false;
    double maxSpeedNear = nan;
    double maxSpeedPoints = nan;
    int nanVertices = 0;
    // "absent" (no such key), "null" or "reported"; the distance of a report to the seam.
    std::string earlyMeetsLate = "absent";
    double seamDistance = nan;
    double latRmse = nan;
    double cvError = nan;
    double seconds = 0.0;
};

Robustness measureRobustness(const EngineCase& c, const EngineRun& run,
                             const std::filesystem::path& root, double margin);

} // namespace validate
