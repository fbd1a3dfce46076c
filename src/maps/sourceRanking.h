#pragma once

#include "maps/activationField.h"
#include "maps/cycleTime.h"
#include "maps/surfaceMesh.h"
#include "settings/fieldSettings.h"

#include <span>
#include <string_view>
#include <vector>

// A focal point of the detector's focal search: where it lies and how many arrows leave it.
struct FocalPoint {
    Point3 position;
    int arrows;
};

// A circuit of the detector's loop search (one per cluster): its centre and its nodes in path
// order.
struct Circuit {
    Point3 centre;
    std::vector<Point3> nodes;
};

enum class SourceKind { focal, circuit };
std::string_view sourceKindName(SourceKind kind);

// One ranked source. `vertex` is the mesh vertex of the site (focal) or the vertex nearest the
// centre (circuit); `position` the vertex (focal) or the centre (circuit).
struct RankedSource {
    int rank = 0;
    SourceKind kind = SourceKind::focal;
    Point3 position{0, 0, 0};
    int vertex = -1;
    double score = 0.0;
    double cycleShare = 0.0;
    double earliestMs = 0.0;
    int focalArrows = 0;
    // A circuit's index among the loops of the loop search, or -1 (a focal site, or a rotation
    // of the mesh times that no loop stands for).
    int loop = -1;
    // A circuit's path (the loop's nodes, or the rotation's ring), in order round it; empty for
    // a focal site.
    std::vector<Point3> path;
};

// How activation travels along a closed path: the times at its samples, in path order, and the
// length from each sample to the next (the last back to the first). A step between two timed
// samples moves forward when its circular difference is at least 0, backward otherwise; a step
// slower than `slowest` mm/ms is a jump across a line of block, not travel, and a step to or
// from a sample without a time is missing evidence: neither counts.
struct PathTravel {
    // The summed time of the forward and of the backward steps, ms.
    double forward = 0.0;
    double backward = 0.0;
    // The share of the cycle that the forward steps sweep (their union on the circle).
    double coverage = 0.0;

    // The circuit's score: how nearly activation travels round the path once per cycle. The
    // smaller of the coverage and the net travel (forward - backward) over the cycle, times the
    // cycle over the forward travel where that is longer. A path round which activation takes
    // the whole cycle one way scores 1; one along which activation arrives from both sides (a
    // path over part of a focal map, an obstacle on whose rim fronts meet) about 0; one whose
    // forward steps sum to more than a cycle (successive cycles on it at once, fronts of one
    // meeting those of the next) less than 1.
    double score(double cycleLength) const;
};
PathTravel pathTravel(std::span<const double> times, std::span<const double> lengths,
                      double cycleLength, double slowest);

// What the ranking reads: the surface with its mesh times, their divergence and reading, the
// measured points of the solve (their places on the surface and times), and the findings of the
// loop and focal searches.
struct RankingInput {
    const SurfaceMesh& mesh;
    const ActivationField& field;
    std::span<const double> divergence;
    const CycleTime& cycle;
    std::span<const SurfaceSample> samples;
    std::span<const double> times;
    std::span<const FocalPoint> focalPoints;
    std::span<const Circuit> circuits;
    // The measured points on the early side of a line where early meets late (a single beat).
    std::span<const Point3> earlySide = {};
};

// Focal sites and circuits, ranked by score (highest first; ties: focal before circuit, then
// by vertex).
//
// Focal sites are the earliest-activation regions of the mesh time: vertices activating earlier
// than every neighbour and than every vertex within s.siteRadius mm, whose direction field
// diverges (mean divergence over the vertices within s.divergenceRadius above 0), and which the
// data support: at least s.siteSupport measured points at different places (0.5 mm apart)
// within s.siteRadius agree with the mesh times where they lie, within the noise (the larger of
// s.agreeMs and three times the map's robust deviation of the points from the mesh times). An
// isolated point, or a vertex whose time no data hold, makes no site. The vertices that are
// defects of the mesh (maps/meshDefects.h) are neither sites nor compared with. Taken in order of
// time, a site within s.mergeRadius of an earlier one joins it, and one after the first within
// s.siteRadius of `earlySide` (a line where early meets late) is that line's early side, no site. A
// focal point of the detector within s.mergeRadius of a site adds its arrows to the site. The score
// of a site is
//   C * (0.4 E + 0.4 D + 0.2 A)
// with E the earliness: 1 - (T_site - T_min) / S, S the span of the mesh times for a single beat
// (plain times: the earliest site of the beat gets 1, its latest 0) and the cycle length for
// periodic ones (T_min the earliest mesh time); D = min(1, max(0, 3 R div / 8)) the divergence
// over the disc of radius R = s.divergenceRadius (1 for an ideal point source centred at the
// vertex), A = n / (n + 3) for n focal arrows and C = min(1, exp(-(d - r) / r)) for the
// distance d to the nearest measured point, r the reach of the data: 5 mm, or twice the points'
// spacing in a sparse map. Its cycle share is (T_max - T_site) / CL, the share of the cycle that
// the activation spreading from it takes.
//
// A circuit's score is the PathTravel score of the mesh times along its closed path (the chords
// between consecutive nodes sampled every 0.5 mm, each sample mapped onto the surface, steps
// slower than s.slowestConduction not travel); its cycle share the coverage, its earliest time
// the earliest along the path. Besides the given circuits, a periodic map on a mesh with
// triangles gets the rotations of its mesh times as circuits: every hole of the mesh whose rim
// the phase 2 pi T / CL turns around by a whole cycle (its path the rim), and every phase
// singularity on the surface (triangles of topological charge, those within s.mergeRadius of the
// first of a group one singularity at their mean centroid; its path the circle of s.mergeRadius
// mm around it in the tangent plane), each path the way the activation turns. A rotation within
// s.mergeRadius of a circuit ranked before it replaces that circuit when it scores higher, and
// is dropped otherwise.
std::vector<RankedSource> rankSources(const RankingInput& in, const FieldSettings& s);

// The findings of the searches without mesh times to score them: the circuits (at their centres,
// in the order given) and the focal points (by arrows, most first; at their nearest vertex),
// the circuits first in a periodic map and the focal points first in a plain one. Scores,
// cycle shares and earliest times are NaN.
std::vector<RankedSource> unscoredSources(const SurfaceMesh& mesh, const CycleTime& cycle,
                                          std::span<const FocalPoint> focalPoints,
                                          std::span<const Circuit> circuits);
