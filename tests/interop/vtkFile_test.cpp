#include "interop/vtkFile.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(VtkFile, base64OfTheStandardsVectors) {
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(base64({data, c.bytes.size()}), c.encoded);
    }
}

VtkPolyData triangle() {
    VtkPolyData data;
    data.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<std::int64_t> ids = {0, 1, 2};
    data.polys.add(ids);
    data.pointData = {
        {"lat", 1, std::vector<float>{1.5f, std::numeric_limits<float>::quiet_NaN(), -2.0f}}};
    data.cellData = {{"id", 1, std::vector<std::int32_t>{7}}};
    data.activeScalars = "lat";
    return data;
}

// Each array is the base64 of its byte count (8 bytes, little-endian) and its little-endian
// values: 1.5, NaN, -2 as Float32; 7 as Int32; the ids 0, 1, 2 and the offset 3 as Int64.
TEST(VtkFile, polyDataLayout) {
    EXPECT_EQ(polyDataXml(triangle()),
              "<?xml version=\"1.0\"?>\n"
              "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" "
              "header_type=\"UInt64\">\n"
              "  <PolyData>\n"
              "    <Piece NumberOfPoints=\"3\" NumberOfVerts=\"0\" NumberOfLines=\"0\" "
              "NumberOfStrips=\"0\" NumberOfPolys=\"1\">\n"
              "      <PointData Scalars=\"lat\">\n"
              "        <DataArray type=\"Float32\" Name=\"lat\" NumberOfComponents=\"1\" "
              "format=\"binary\">\n"
              "          DAAAAAAAAAAAAMA/AADAfwAAAMA=\n"
              "        </DataArray>\n"
              "      </PointData>\n"
              "      <CellData>\n"
              "        <DataArray type=\"Int32\" Name=\"id\" NumberOfComponents=\"1\" "
              "format=\"binary\">\n"
              "          BAAAAAAAAAAHAAAA\n"
              "        </DataArray>\n"
              "      </CellData>\n"
              "      <Points>\n"
              "        <DataArray type=\"Float32\" Name=\"Points\" NumberOfComponents=\"3\" "
              "format=\"binary\">\n"
              "          JAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA/AAAAAAAAAAAAAAAAAACAPwAAAAA=\n"
              "        </DataArray>\n"
              "      </Points>\n"
              "      <Polys>\n"
              "        <DataArray type=\"Int64\" Name=\"connectivity\" NumberOfComponents=\"1\" "
              "format=\"binary\">\n"
              "          GAAAAAAAAAAAAAAAAAAAAAEAAAAAAAAAAgAAAAAAAAA=\n"
              "        </DataArray>\n"
              "        <DataArray type=\"Int64\" Name=\"offsets\" NumberOfComponents=\"1\" "
              "format=\"binary\">\n"
              "          CAAAAAAAAAADAAAAAAAAAA==\n"
              "        </DataArray>\n"
              "      </Polys>\n"
              "    </Piece>\n"
              "  </PolyData>\n"
              "</VTKFile>\n");
}

TEST(VtkFile, refusesDataThatDoesNotFit) {
    struct Case {
        const char* name;
        void (*spoil)(VtkPolyData&);
    };
    const std::vector<Case> cases = {
        {"point array too short",
         [](VtkPolyData& d) {
             d.pointData[0].values = std::vector<float>{1, 2};
         }},
        {"vector array of two components", [](VtkPolyData& d) { d.pointData[0].components = 2; }},
        {"cell array for two cells",
         [](VtkPolyData& d) {
             d.cellData[0].values = std::vector<std::int32_t>{1, 2};
         }},
        {"cell naming a missing point", [](VtkPolyData& d) { d.polys.connectivity[2] = 3; }},
        {"offsets past the connectivity", [](VtkPolyData& d) { d.polys.offsets[0] = 4; }},
        {"half a point", [](VtkPolyData& d) { d.points.push_back(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VtkPolyData data = triangle();
        c.spoil(data);
        EXPECT_THROW(polyDataXml(data), std::invalid_argument);
    }
}

TEST(VtkFile, collectionListsTheDataSetsPerTimeStep) {
    const std::vector<VtkCollectionEntry> entries = {{0, 0, "mesh", "mesh_t0.vtp"},
                                                     {55, 1, "loops", "loops_t55.vtp"}};
    EXPECT_EQ(collectionXml(entries),
              "<?xml version=\"1.0\"?>\n"
              "<VTKFile type=\"Collection\" version=\"0.1\" byte_order=\"LittleEndian\">\n"
              "  <Collection>\n"
              "    <DataSet timestep=\"0\" group=\"\" part=\"0\" name=\"mesh\" "
              "file=\"mesh_t0.vtp\"/>\n"
              "    <DataSet timestep=\"55\" group=\"\" part=\"1\" name=\"loops\" "
              "file=\"loops_t55.vtp\"/>\n"
              "  </Collection>\n"
              "</VTKFile>\n");
}

} // namespace
