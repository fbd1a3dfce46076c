#pragma once

#include "core/arrays.h"
#include "detect/focalArrows.h"
#include "detect/loop.h"
#include "input/points.h"
#include "input/triangleFile.h"
#include "maps/activationField.h"
#include "maps/conductionVelocity.h"
#include "maps/cycleTime.h"
#include "maps/earlyMeetsLate.h"
#include "maps/sourceRanking.h"
#include "maps/surfaceMesh.h"
#include "settings/fieldSettings.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// What the fields stage reads: the map as measured, the mesh with its triangles when the case
// has them, the cycle length, and what the loop and focal searches found on their points.
struct FieldsInput {
    const MapPoints& measured;
    const Array2D<float>& meshCoords;
    const std::optional<std::vector<MeshTriangle>>& triangles;
    int cycleLength;
    // The points of the searches (the reduced map), to which loop nodes and focal arrows refer.
    const MapPoints& searchPoints;
    std::span<const Loop> loops;
    const FocalArrows& focals;
};

// What it makes: per vertex the activation time, its distance to data, the velocity of the
// method shown and the divergence; per measured point the two point estimates; the ranked
// sources.
struct FieldsResult {
    SurfaceMesh mesh;
    CycleTime cycle;
    MeshVelocity method = MeshVelocity::fit;
    ActivationField activation;
    std::vector<Velocity> meshVelocity;
    std::vector<double> divergence;
    // Per measured point, as read: coordinates, and NaN velocities where there is no estimate.
    std::vector<Point3> points;
    std::vector<char> outliers;
    // 1 for the points that entered the solve: with a time, not an outlier.
    std::vector<char> used;
    std::vector<Velocity> triangulation;
    std::vector<Velocity> quadric;
    std::vector<RankedSource> sources;
    // Where early activation meets late in a single beat, when it does.
    std::optional<EarlyMeetsLate> earlyMeetsLate;
    int usedPoints = 0;
    // The triangles the case gave (0 without a triangle file) and the mesh vertices that lie in
    // none of the valid ones.
    int givenTriangles = 0;
    int verticesOutsideTriangles = 0;
    // The measured points farther from the surface than the solve takes them.
    int offSurface = 0;
    // What the stage could carry on from, each logged as one warning: the surface it fell back
    // to, vertices without triangles, times it could not solve.
    std::vector<std::string> warnings;
};

// The number of nearest neighbours a vertex is joined with on a mesh without triangles.
inline constexpr int surfaceNeighbours = 8;

// The whole stage: the surface (triangles, or the nearest-neighbour graph), the measured points
// mapped onto it and tested for outliers, the activation times, the velocities, the divergence
// and the ranked sources. Triangles of which none is valid give the nearest-neighbour graph.
// Mesh times that no solver can produce leave the fields NaN and the sources ranked from the
// searches alone; both are said in `warnings`. Only running out of memory ends the stage.
FieldsResult computeFields(const FieldsInput& in, const FieldSettings& s);
