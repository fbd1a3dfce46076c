#pragma once

#include <array>
#include <string>
#include <vector>

// The triangulated mesh file of the CARTO 3 mapping system: text whose first line is
// "#TriangulatedMeshVersion2.0", then ";" comment lines and sections in brackets.
// [GeneralAttributes] holds "key = value" lines, among them NumVertex and NumTriangle;
// [VerticesSection] the rows "id = X Y Z NormalX NormalY NormalZ GroupID" with ids from 0 in
// order; [TrianglesSection] the rows "id = v0 v1 v2 NormalX NormalY NormalZ GroupID". Other
// sections ([VerticesColorsSection], [VerticesAttributesSection], ...) are skipped. Triangles of
// the group hiddenTriangleGroup are hidden in the mapping system and are not kept.

inline constexpr long long hiddenTriangleGroup = -1000000;

struct CartoMesh {
    // Coordinates of every vertex, indexed by vertex id.
    std::vector<std::array<double, 3>> vertices;
    // The visible triangles as vertex ids, in file order.
    std::vector<std::array<int, 3>> triangles;
    int hiddenTriangles = 0;
};

// Reads and checks a mesh file: the first line, every row's fields (a vertex's X, Y and Z within
// the range of single precision), the vertex ids' order, the triangles' vertex ids and NumVertex
// and NumTriangle against the rows found. Any fault stops with a RunError naming the file and the
// line.
CartoMesh readCartoMesh(const std::string& file);
