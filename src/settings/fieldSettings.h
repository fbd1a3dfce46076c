#pragma once

#include <string_view>

// How the velocity field on the mesh (the fields file's speed and direction) is estimated.
enum class MeshVelocity {
    // The gradient of the interpolated activation time on the mesh.
    mesh,
    // A local quadric fit of the measured times around every vertex.
    fit,
};

std::string_view meshVelocityName(MeshVelocity method);

// The settings of the fields stage. The defaults are the values chosen on the synthetic
// validation cases (tools/validate_fields.cpp, `make validate`); nothing adapts them per map.
struct FieldSettings {
    // Measured points farther than `surfaceReach` mm from the mesh surface (a catheter off the
    // wall, in the blood pool) are left out of the fields.
    double surfaceReach = 10.0;
    // Weight of the smoothness term of the activation-time solve against the data term, in mm^2
    // (see maps/activationField.h).
    double smoothness = 256.0;
    // An edge between two vertices whose nearest measured points lie within `cutRadius` mm and
    // differ by more than `cutMs` ms is cut from the smoothness term (a line of block).
    double cutMs = 50.0;
    double cutRadius = 4.0;
    // Beyond `extrapolationReach` mm from the nearest measured point (or twice the points'
    // spacing, where that is more), a membrane term of `tension` times the smoothness weight
    // per edge keeps the times from swinging beyond the data (see maps/activationField.h).
    double extrapolationReach = 5.0;
    double tension = 0.01;
    // Local fits (quadric fit of the time, and the same at the vertices) use the measured points
    // within `fitRadius` mm, at most the `fitPoints` nearest, and need `fitMinNeighbours` besides
    // the centre point.
    double fitRadius = 10.0;
    int fitPoints = 48;
    int fitMinNeighbours = 5;
    // Triangulation gates: angle at the earliest point, edge lengths, time differences.
    double triangleMinAngleDeg = 30.0;
    double triangleMinEdge = 1.5;
    double triangleMaxEdge = 10.0;
    double triangleMinDt = 2.0;
    // A measured point whose time differs from the median of its neighbours within
    // `outlierRadius` mm (at most the `fitPoints` nearest) by more than `outlierFactor` times
    // their median deviation plus `outlierMs` is an outlier: it is left out of every fit and
    // solve. The radius is the test's own, whatever radius the velocity fits use.
    double outlierRadius = 10.0;
    double outlierFactor = 3.0;
    double outlierMs = 15.0;
    // No velocity faster than `maxSpeed` mm/ms is reported (about the fastest conduction of the
    // human heart, in the His-Purkinje system): a faster one comes of a flat spot of the times.
    double maxSpeed = 4.0;
    // The method shown in the fields file.
    MeshVelocity meshVelocity = MeshVelocity::mesh;
    // Divergence: the radius of the disc around a site over which it is averaged, in mm.
    double divergenceRadius = 5.0;
    // Focal sites: a vertex is an earliest-activation site when no vertex within `siteRadius` mm
    // activates earlier; sites within `mergeRadius` mm are one site.
    double siteRadius = 10.0;
    double mergeRadius = 5.0;
    // A site lies at the centre of the region within `siteIsochroneMs` of its earliest time; a
    // region more than `siteElongation` times longer than wide is a line, not a focus.
    double siteIsochroneMs = 5.0;
    double siteElongation = 3.0;
    // A site needs `siteSupport` measured points at different places within `siteRadius` that
    // agree with the mesh times where they lie within the larger of `agreeMs` and three times
    // the map's robust deviation from them.
    int siteSupport = 3;
    double agreeMs = 10.0;
    // Along a circuit's path, a step of the mesh times slower than `slowestConduction` mm/ms is
    // a jump across a line of block, not activation travelling.
    double slowestConduction = 0.05;

    bool operator==(const FieldSettings&) const = default;
};
