#include "maps/fieldsStage.h"
#include "maps/mapFixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using map_fixtures::flatGrid;

// A focus at (10, 10) spreading at 0.6 mm/ms over a flat 40 mm square of 1 mm triangles,
// measured 2 mm apart over its left half and not at all over the right half (x > 22); one lone
// point in that gap at (32, 20), 40 ms before anything else.
struct FocalCase {
    map_fixtures::FlatGrid grid = flatGrid(40, 1.0f);
    MapPoints measured;
    Point3 focus{10.0, 10.0, 0.0};
    Point3 lone{32.0, 20.0, 0.0};
    FocalArrows arrows;

    FocalCase() {
        std::vector<Point3> points;
        for (double y = 1.0; y < 40.0; y += 2.0) {
            for (double x = 1.0; x < 22.0; x += 2.0) {
                points.push_back({x, y, 0.5});
            }
        }
        points.push_back(lone);
        measured.coords = Array2D<float>(static_cast<int>(points.size()), 3, 0.0f);
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                measured.coords(static_cast<int>(i), k) =
                    static_cast<float>(points[i][static_cast<std::size_t>(k)]);
            }
            measured.times.push_back(static_cast<float>(20.0 + norm(sub(points[i], focus)) / 0.6));
        }
        measured.times.back() = -20.0f;
    }

    FieldsResult run(const std::optional<std::vector<MeshTriangle>>& triangles) const {
        return computeFields({measured, grid.coords, triangles, 600, measured, {}, arrows},
                             FieldSettings{});
    }
};

bool saysOnce(const FieldsResult& r, const std::string& text) {
    return std::count_if(r.warnings.begin(), r.warnings.end(), [&](const std::string& w) {
               return w.find(text) != std::string::npos;
           }) == 1;
}

// The lone early point makes no site and the focus ranks first; the map is one beat.
TEST(FieldsStage, ALoneEarlyPointInAGapMakesNoSite) {
    const FocalCase c;
    const FieldsResult r = c.run(c.grid.triangles);
    EXPECT_FALSE(r.cycle.periodic);
    EXPECT_TRUE(r.warnings.empty());
    ASSERT_FALSE(r.sources.empty());
    EXPECT_EQ(r.sources.front().kind, SourceKind::focal);
    EXPECT_LT(norm(sub(r.sources.front().position, c.focus)), 3.0);
    for (const RankedSource& s : r.sources) {
        EXPECT_GT(norm(sub(s.position, c.lone)), 5.0) << "rank " << s.rank;
    }
}

// Triangles over part of the mesh leave the rest without times and say how many vertices lie in
// none; triangles of which none is valid give the nearest-neighbour surface, and say so.
TEST(FieldsStage, TrianglesThatLeaveVerticesOutOrAreNoneValidAreSaid) {
    const FocalCase c;
    std::vector<MeshTriangle> lower;
    for (const MeshTriangle& t : c.grid.triangles) {
        if (c.grid.coords(t[0], 1) < 20.0f && c.grid.coords(t[1], 1) < 20.0f &&
            c.grid.coords(t[2], 1) < 20.0f) {
            lower.push_back(t);
        }
    }
    const FieldsResult part = c.run(lower);
    // Rows y = 20 to 40 of the 41 by 41 vertices.
    EXPECT_EQ(part.verticesOutsideTriangles, 21 * 41);
    EXPECT_TRUE(saysOnce(part, "861 of the 1681 mesh vertices lie in no valid triangle"));
    EXPECT_TRUE(std::isnan(part.activation.times.back()));
    EXPECT_TRUE(std::isfinite(part.activation.times.front()));

    const std::vector<MeshTriangle> degenerate{{0, 0, 1}, {5, 6, 6}, {7, 8, 9}};
    const FieldsResult none = c.run(degenerate);
    EXPECT_FALSE(none.mesh.hasTriangles());
    EXPECT_FALSE(none.mesh.edges().empty());
    EXPECT_TRUE(saysOnce(none, "None of the 3 triangles of mesh_triangles.txt is valid"));
    EXPECT_TRUE(std::all_of(none.activation.times.begin(), none.activation.times.end(),
                            [](double t) { return std::isfinite(t); }));
}

} // namespace
