#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// VTK XML files as ParaView, 3D Slicer and PyVista read them: PolyData (.vtp) with point and cell
// data, and collections (.pvd) that list one data set per time step. Every data array is stored
// inline as base64 of its byte count (UInt64) followed by its values, little-endian, whatever the
// machine: unlike the ASCII form this carries not-a-number, which marks missing activation
// times. Same data, same bytes.

// One named array of point, cell or field data: `components` values per point, cell or tuple.
// Strings (one per entry, one component, no NUL inside) are written as VTK string arrays.
struct VtkArray {
    std::string name;
    int components = 1;
    std::variant<std::vector<float>, std::vector<std::int32_t>, std::vector<double>,
                 std::vector<std::string>>
        values;
};

// Cells of one kind: the point ids of every cell one after the other, and where each ends.
struct VtkCells {
    std::vector<std::int64_t> connectivity;
    std::vector<std::int64_t> offsets;

    void add(std::span<const std::int64_t> pointIds);
    std::size_t size() const { return offsets.size(); }
};

struct VtkPolyData {
    // x, y, z of every point.
    std::vector<float> points;
    VtkCells verts;
    VtkCells lines;
    VtkCells polys;
    std::vector<VtkArray> pointData;
    std::vector<VtkArray> cellData;
    // Values of the data set as a whole (any number of tuples per array).
    std::vector<VtkArray> fieldData;
    // Names of the arrays that a viewer shows first (empty for none).
    std::string activeScalars;
    std::string activeVectors;
    std::string activeCellScalars;

    std::size_t pointCount() const { return points.size() / 3; }
    // Cells in VTK's order: vertices, lines, polygons.
    std::size_t cellCount() const { return verts.size() + lines.size() + polys.size(); }
};

// The whole .vtp file. Arrays whose length does not fit the point or cell count, or cells that
// name a point that does not exist, are a fault of the caller: std::invalid_argument.
std::string polyDataXml(const VtkPolyData& data);

// One data set of a collection: the file, relative to the collection's folder, shown at
// `timestep` as block `part`.
struct VtkCollectionEntry {
    int timestep = 0;
    int part = 0;
    std::string name;
    std::string file;
};

// The whole .pvd file.
std::string collectionXml(const std::vector<VtkCollectionEntry>& entries);

// RFC 4648 base64 with padding.
std::string base64(std::span<const unsigned char> bytes);
