#pragma once

#include "mesh.h"
#include "random.h"

#include <functional>
#include <utility>
#include <vector>

namespace validate {

// Fast marching on a triangle mesh with a speed per vertex (Kimmel & Sethian 1998, PNAS
// 95:8431): the first arrival times from `seeds` (vertex, time).
std::vector<double> fastMarching(const SurfaceMesh& mesh, const std::vector<double>& speed,
                                 const std::vector<std::pair<int, double>>& seeds);

// The seeds of a point focus: the vertices within 2.5 mean edges of `focus` at their exact
// distance over the speed, from time t0.
void addFocusSeeds(const SurfaceMesh& mesh, const std::vector<double>& speed, int focus, double t0,
                   std::vector<std::pair<int, double>>& seeds);

// The activation patterns of the accuracy table.
enum class Pattern { sphereFocal, atriumSlow, atriumBlock, atriumTwo, sphereOrifice, sphereLine };
const char* patternName(Pattern p);
bool isFocal(Pattern p);

// One synthetic case of the accuracy table with its truth.
struct Case {
    Pattern pattern;
    Mesh mesh;
    std::vector<double> vertexTime; // truth at the vertices
    std::vector<double> speed;      // prescribed speed per vertex (focal patterns)
    std::vector<Point3> foci;
    Point3 axis{0, 0, 0}; // rotation axis through the centre (reentry)
    Point3 centre{0, 0, 0};
    double cycleLength = 0.0;
    // Analytic truth (reentry): time at a point.
    double lineHalf = 0.0; // half length of the line of block, in unit-sphere units
    double radius = 25.0;
    // Points to leave out of the velocity errors: foci (5 mm) and blocked vertices (3 mm).
    std::vector<Point3> excluded5;
    std::vector<Point3> excluded3;
};

// The four pulmonary veins and the mitral valve of the atrium mesh, and its shape.
std::vector<Orifice> atriumOrifices();
Point3 atriumShape(const Point3& u);

// Rotation truth of the reentry patterns, at a point of the surface.
double rotationTime(const Case& c, const Point3& p);

// A rotation around `axis` through `centre`: T = CL * azimuth / (2 pi), the azimuth measured in
// the frame tangentFrame(axis).
double azimuthTime(const Point3& centre, const Point3& axis, double cycleLength, const Point3& p);

// The speed of a periodic time function at surface point p with unit normal n: 1 / |grad T| by
// central differences in the tangent plane (NaN where the gradient vanishes).
double rotationSpeed(const std::function<double(const Point3&)>& time, double cycleLength,
                     const Point3& p, const Point3& n);

Case makeCase(Pattern pattern, Random& rnd);

} // namespace validate
