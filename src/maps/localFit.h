#pragma once

#include "maps/surfaceMesh.h"

#include <span>

// A time gradient on the surface: the vector in 3-D that lies in the tangent plane.
struct SurfaceGradient {
    bool valid = false;
    Point3 gradient{0, 0, 0};
    // The fitted value at the centre.
    double value = 0.0;
};

// Least-squares fit of values around `centre` in the tangent plane of the unit normal `normal`:
// the points' offsets from the centre are projected onto the plane and the values fitted by a
// polynomial of `degree` 1 (value + linear) or 2 (the local quadric of Mazeh et al. 2013,
// Europace 15:1368: T = c0 + c1 u + c2 v + c3 u^2 + c4 uv + c5 v^2), evaluated at the centre.
// Invalid when there are fewer points than coefficients or the fit is singular. A linear field
// is reproduced exactly by both degrees, a quadratic one by degree 2.
SurfaceGradient fitSurfaceGradient(const Point3& centre, const Point3& normal,
                                   std::span<const Point3> points, std::span<const double> values,
                                   int degree);

// The gradient of the linear interpolation of values va, vb, vc on triangle (a, b, c): the
// vector g in the triangle's plane with g . (b - a) = vb - va and g . (c - a) = vc - va
// (the three-point formula of Cantwell et al. 2015, Comput Biol Med 65:229). Invalid for a
// degenerate triangle.
SurfaceGradient triangleGradient(const Point3& a, const Point3& b, const Point3& c, double va,
                                 double vb, double vc);
