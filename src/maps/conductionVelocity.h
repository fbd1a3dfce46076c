#pragma once

#include "maps/activationField.h"
#include "maps/cycleTime.h"
#include "maps/localFit.h"
#include "maps/surfaceMesh.h"
#include "settings/fieldSettings.h"

#include <cmath>
#include <span>
#include <vector>

// A local conduction velocity: speed in mm/ms and the unit propagation direction; NaN where
// the method gives no estimate.
struct Velocity {
    double speed;
    Point3 direction;

    bool valid() const { return std::isfinite(speed); }
};

// The velocity of a time gradient g: v = g / |g|^2 (speed 1 / |g| along g / |g|); none for a
// zero or non-finite gradient.
Velocity velocityOf(const SurfaceGradient& g);

// The measured points as the velocity estimators read them: positions on the surface, unit
// normals there, times, and which points take part (1) — points without a time and outliers
// do not.
struct VelocityData {
    std::span<const Point3> positions;
    std::span<const Point3> normals;
    std::span<const double> times;
    std::span<const char> used;
};

// At every used point, triangulation (Cantwell et al. 2015, Comput Biol Med 65:229): every
// triangle of the point and two of its twelve nearest neighbours in which the point activates
// earliest, with edges of s.triangleMinEdge to s.triangleMaxEdge mm, an angle at the point of at
// least s.triangleMinAngleDeg and time differences from the point of at least s.triangleMinDt
// gives the plane-wave velocity of the three-point formula; the point's speed is the median of
// its triangles' speeds, its direction the normalised sum of their unit directions.
std::vector<Velocity> triangulationVelocity(const VelocityData& data, const CycleTime& cycle,
                                            const FieldSettings& s);

// At every used point, the local quadric fit of the times of the used points within
// s.fitRadius (at most s.fitPoints, at least s.fitMinNeighbours besides the point; Mazeh et al.
// 2013, Europace 15:1368) in the point's tangent plane: v = grad T / |grad T|^2.
std::vector<Velocity> quadricVelocity(const VelocityData& data, const CycleTime& cycle,
                                      const FieldSettings& s);

// At every vertex, the same quadric fit of the measured times around the vertex.
std::vector<Velocity> vertexFitVelocity(const SurfaceMesh& mesh, const VelocityData& data,
                                        const CycleTime& cycle, const FieldSettings& s);

// At every vertex, the gradient of the interpolated mesh times: the area-weighted mean of the
// gradients of its triangles (Cantwell's formula on each), or a linear fit over its neighbours
// on a mesh without triangles. With triangles, a vertex whose triangles' gradients disagree
// (the length of their mean below half their mean length: a focus, a line where fronts meet)
// has no velocity.
std::vector<Velocity> meshGradientVelocity(const SurfaceMesh& mesh, std::span<const double> times,
                                           const CycleTime& cycle);

// The velocities that can be physical: NaN (speed and direction) where the speed is above
// `maxSpeed` mm/ms, as at a flat spot of the times, which no conduction in the heart reaches.
void keepPhysical(std::span<Velocity> velocities, double maxSpeed);

// The velocities at the vertices where the data support a gradient: NaN where fewer than
// s.fitMinNeighbours + 1 used points lie within s.fitRadius mm (the support a local fit needs),
// as in a region without data.
void keepSupported(std::span<Velocity> velocities, const SurfaceMesh& mesh,
                   const VelocityData& data, const FieldSettings& s);
