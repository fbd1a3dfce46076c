#include "maps/mapFixtures.h"
#include "maps/meshDefects.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <vector>

namespace {

using map_fixtures::flatGrid;

// A flat 6 by 6 mm grid of 1 mm squares with one defect each; a grid vertex (i, j) is
// j * 7 + i. The defect's vertices are flagged, and the two corners of the grid that lie in a
// single triangle, (6, 0) and (0, 6): not the rest of the grid's rim, nor the neighbours of a
// spike.
TEST(MeshDefects, FlagsTheVerticesOfSpikesFansThatDoNotCloseSliversAndStrays) {
    const auto base = flatGrid(6, 1.0f);
    const int centre = 3 * 7 + 3;
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> extraPoints;
        std::vector<MeshTriangle> extraTriangles;
        float lift;
        std::vector<int> flagged;
    };
    const int extra = base.coords.rows();
    const std::vector<Case> cases = {
        {"a clean grid", {}, {}, 0.0f, {}},
        {"a spike: the centre 5 mm out of the plane", {}, {}, 5.0f, {centre}},
        {"a flap that touches the grid at one vertex",
         {{3.2f, 3.0f, 1.0f}, {3.0f, 3.2f, 1.0f}},
         {{centre, extra, extra + 1}},
         0.0f,
         {centre, extra, extra + 1}},
        {"a point in no triangle", {{10.0f, 10.0f, 0.0f}}, {}, 0.0f, {extra}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array2D<float> coords(extra + static_cast<int>(c.extraPoints.size()), 3, 0.0f);
        for (int v = 0; v < extra; ++v) {
            for (int k = 0; k < 3; ++k) {
                coords(v, k) = base.coords(v, k);
            }
        }
        coords(centre, 2) = c.lift;
        for (std::size_t e = 0; e < c.extraPoints.size(); ++e) {
            for (int k = 0; k < 3; ++k) {
                coords(extra + static_cast<int>(e), k) =
                    c.extraPoints[e][static_cast<std::size_t>(k)];
            }
        }
        std::vector<MeshTriangle> triangles = base.triangles;
        triangles.insert(triangles.end(), c.extraTriangles.begin(), c.extraTriangles.end());
        const std::vector<char> defect =
            defectiveVertices(SurfaceMesh::fromTriangles(coords, triangles));
        for (int v = 0; v < coords.rows(); ++v) {
            const bool expected =
                v == 6 || v == 42 ||
                std::find(c.flagged.begin(), c.flagged.end(), v) != c.flagged.end();
            EXPECT_EQ(defect[static_cast<std::size_t>(v)] != 0, expected) << "vertex " << v;
        }
    }
}

// A vertex inserted 0.05 mm from a grid vertex on an edge, splitting its two triangles, makes
// slivers: both ends of the short edge are flagged.
TEST(MeshDefects, FlagsBothEndsOfASliversShortEdge) {
    const auto base = flatGrid(6, 1.0f);
    const int a = 3 * 7 + 3;
    const int b = a + 1;
    const int inserted = base.coords.rows();
    Array2D<float> coords(inserted + 1, 3, 0.0f);
    for (int v = 0; v < inserted; ++v) {
        for (int k = 0; k < 3; ++k) {
            coords(v, k) = base.coords(v, k);
        }
    }
    coords(inserted, 0) = base.coords(a, 0) + 0.05f;
    coords(inserted, 1) = base.coords(a, 1);
    std::vector<MeshTriangle> triangles;
    for (const MeshTriangle& t : base.triangles) {
        const bool hasA = std::find(t.begin(), t.end(), a) != t.end();
        const bool hasB = std::find(t.begin(), t.end(), b) != t.end();
        if (!hasA || !hasB) {
            triangles.push_back(t);
            continue;
        }
        // Split the edge a-b at the inserted vertex, keeping the orientation.
        MeshTriangle first = t;
        MeshTriangle second = t;
        std::replace(first.begin(), first.end(), b, inserted);
        std::replace(second.begin(), second.end(), a, inserted);
        triangles.push_back(first);
        triangles.push_back(second);
    }
    const std::vector<char> defect =
        defectiveVertices(SurfaceMesh::fromTriangles(coords, triangles));
    for (int v = 0; v < coords.rows(); ++v) {
        EXPECT_EQ(defect[static_cast<std::size_t>(v)] != 0,
                  v == a || v == inserted || v == 6 || v == 42)
            << "vertex " << v;
    }
}

} // namespace
