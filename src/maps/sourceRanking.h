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
};

// The share of the cycle length covered by a closed path's activation times: the union of the
// time intervals that the path's forward steps (from each node to the next, the last back to
// the first, a step being forward when its circular difference is at least 0) sweep, over the
// cycle length. A circuit around which activation takes the whole cycle covers 1; a path whose
// times rise on one side and fall on the other covers only the span between them.
double cycleShare(std::span<const double> nodeTimes, double cycleLength);

// Focal sites and circuits, ranked by score (highest first; ties: focal before circuit, then
// by vertex).
//
// Focal sites are the earliest-activation regions of the mesh time: vertices activating earlier
// than every neighbour and than every vertex within s.siteRadius mm, whose direction field
// diverges (mean divergence over the vertices within s.divergenceRadius above 0); taken in
// order of time, a site within s.mergeRadius of an earlier one joins it. A focal point of the
// detector within s.mergeRadius of a site adds its arrows to the site. The score of a site is
//   C * (0.4 E + 0.4 D + 0.2 A)
// with E = 1 - (T_site - T_min) / CL the earliness within the cycle (T_min the earliest mesh
// time), D = min(1, max(0, 3 R div / 8)) the divergence over the disc of radius R =
// s.divergenceRadius (1 for an ideal point source centred at the vertex), A = n / (n + 3) for n
// focal arrows and C = min(1, exp(-(d - 5 mm) / 5 mm)) for the distance d to the nearest
// measured point. Its cycle share is (T_max - T_site) / CL, the share of the cycle that the
// activation spreading from it takes.
//
// A circuit's score is its cycle share, taken from the mesh times along its closed path (the
// chords between consecutive nodes sampled every 0.5 mm, each sample mapped onto the surface):
// the times of a true circuit advance around the whole cycle, those of a path around part of a
// focal map rise and fall within the map's span. Its earliest time is the earliest along the
// path. Besides the given circuits, a periodic map on a mesh with triangles gets the rotations of
// its mesh times as circuits: every hole of the mesh whose rim the phase 2 pi T / CL turns around
// by a whole cycle (its path the rim), and every phase singularity on the surface (triangles of
// topological charge, those within s.mergeRadius of the first of a group one singularity at
// their mean centroid; its path the circle of s.mergeRadius mm around it in the tangent plane),
// each path the way the activation turns. A rotation within s.mergeRadius of a circuit ranked
// before it replaces that circuit when it covers more of the cycle, and is dropped otherwise.
std::vector<RankedSource> rankSources(const SurfaceMesh& mesh, const ActivationField& field,
                                      std::span<const double> divergence, const CycleTime& cycle,
                                      std::span<const FocalPoint> focalPoints,
                                      std::span<const Circuit> circuits, const FieldSettings& s);
