#pragma once

#include "mesh.h"
#include "random.h"
#include "truth.h"

#include <functional>
#include <vector>

namespace validate {

// A map of the accuracy table, sampled from a case: 300 to 3,000 points (log-uniform) spread by
// area, 1 to 3 mm off the surface, Gaussian LAT noise of 2 to 5 ms, 1.5 % outliers shifted by 30
// to 80 ms.
struct Sampled {
    std::vector<Point3> points;    // measured positions, off the surface
    std::vector<Point3> onSurface; // where they were sampled
    std::vector<double> trueTime;
    std::vector<double> time; // measured
    std::vector<Point3> trueGradient;
    std::vector<char> excluded; // no true velocity there
};

Sampled sampleMap(const Case& c, Random& rnd);

// A map as the engine reads it, with the truth at every point.
struct MapPoints {
    std::vector<Point3> points;    // measured positions
    std::vector<Point3> onSurface; // where they were sampled
    std::vector<double> trueTime;
    std::vector<double> time; // measured
};

// How a map is sampled from a surface with a true time per vertex.
struct MapRecipe {
    double minCount = 300.0;
    double maxCount = 3000.0;
    double minNoise = 2.0;
    double maxNoise = 5.0;
    // Added to every time (focal maps start at 20 ms, as in the accuracy table).
    double timeOffset = 0.0;
    // Above 0 the times are periodic and wrapped into [0, cycleLength).
    double cycleLength = 0.0;
    // Discs (balls around a surface point) where no point is sampled.
    std::vector<Disc> gaps;
    // The truth at a surface point when given, else the vertex times interpolated linearly over
    // the triangle.
    std::function<double(const Point3&)> timeAt;
    // The defects of clinical maps: 10 % of the points 5 to 25 mm off the surface (either side)
    // instead of 1 to 3 mm; 10 % placed exactly on mesh vertices, 2 to 5 on each chosen vertex,
    // every one with its own noise; and at each vertex of `earlyVertices` one point 50 to 100 ms
    // earlier than its truth (usually the centre of a gap).
    bool clinical = false;
    std::vector<int> earlyVertices;
};

MapPoints sampleSurface(const Mesh& surface, const std::vector<double>& vertexTime,
                        const MapRecipe& recipe, Random& rnd);

} // namespace validate
