#include "output/meshFiles.h"
#include "output/outputFixtures.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using fixtures::OutputCase;
using fixtures::points;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Fields of `n` mesh points, all empty; the tests set the points they need.
MeshFields emptyFields(int n) {
    MeshFields f;
    f.times.assign(static_cast<std::size_t>(n), -1.0f);
    f.speeds.assign(static_cast<std::size_t>(n), 0.0f);
    f.directions = Array2D<float>(n, 3, 0.0f);
    f.rocKeys.assign(static_cast<std::size_t>(n), -1);
    return f;
}

void setPoint(MeshFields& f, int i, float at, Vec3 direction, float speed, int rocKey) {
    f.times[static_cast<std::size_t>(i)] = at;
    for (int k = 0; k < 3; ++k) {
        f.directions[i][k] = direction[static_cast<std::size_t>(k)];
    }
    f.speeds[static_cast<std::size_t>(i)] = speed;
    f.rocKeys[static_cast<std::size_t>(i)] = rocKey;
}

TEST(MeshFiles, scarAndPointFilesListScarAndTheReducedMap) {
    const OutputCase out;
    const Array2D<float> mesh = points({{12.5f, -30.25f, 88}, {1, 2, 3}, {4, 5, 6}});
    const std::vector<float> meshTimes = {nan, 10.0f, nan};
    writeScarFile(out.run(), 1500, mesh, meshTimes);
    EXPECT_EQ(out.output("scar_p1500.csv"), "12.5,-30.25,88,black\n4,5,6,black\n");
    writePointFile(out.run(),
                   MapPoints{points({{12.5f, -30.25f, 88}, {0.1f, 0.2f, 0.3f}}), {-41.5f, 7}});
    EXPECT_EQ(out.output("LAT_p2.txt"), "0 : 12.5 -30.25 88 -41.5\n1 : 0.1 0.2 0.3 7\n");

    writeScarFile(out.run(), 3, mesh, std::vector<float>{1.0f, 2.0f, 0.0f});
    EXPECT_EQ(out.output("scar_p3.csv"), "");
}

TEST(MeshFiles, fieldFilesKeepTheirRowsAndFilters) {
    const OutputCase out;
    const Array2D<float> mesh =
        points({{12.5f, -30.25f, 88}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {0, 0, 1}});
    MeshFields f = emptyFields(6);
    setPoint(f, 0, 35.5f, {1.5f, 2.0f, 0.0f}, 0.82f, 1);
    setPoint(f, 1, 0.0f, {1, 0, 0}, 0.5f, 2);      // time 0: no front row
    setPoint(f, 2, -3.0f, {1, 0, 0}, 0.5f, -1);    // negative time: no front row
    setPoint(f, 3, 20.0f, {600, 800, 0}, 1.0f, 1); // length exactly 1000: no front row
    setPoint(f, 4, 20.0f, {0, 0, 0}, 0.25f, -1);   // no direction: no front row
    setPoint(f, 5, nan, {0, 0, 2}, 0.0f, -1);      // scar: no front row

    writeFieldFile(out.run(), "front", 250, 1500, mesh, f);
    const std::string header = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n";
    EXPECT_EQ(out.output("front_t250_p1500.csv"), header + "35.5,2.5,12.5,-30.25,88,0.6,0.8,0\n");
    writeFieldFile(out.run(), "loopband", -20, 1500, mesh, f);
    EXPECT_EQ(out.output("loopband_t-20_p1500.csv"), out.output("front_t250_p1500.csv"));

    writeRocFile(out.run(), 0, 1500, mesh, f);
    EXPECT_EQ(out.output("roc_t0_p1500.txt"), "12.5,-30.25,88,white\n7,8,9,white\n");
    writeSpeedFile(out.run(), 0, 1500, mesh, f);
    EXPECT_EQ(out.output("speed_t0_p1500.csv"), "speed,x,y,z\n0.82,12.5,-30.25,88\n0.5,1,2,3\n"
                                                "0.5,4,5,6\n1,7,8,9\n0.25,10,11,12\n0,0,0,1\n");
    writeMeshFile(out.run(), 1500, mesh, f);
    EXPECT_EQ(out.output("LAT_mesh_p1500.txt"), "0 : 12.5 -30.25 88 35.5 -1000.0 0.82\n"
                                                "1 : 1 2 3 0 -1000.0 0.5\n"
                                                "2 : 4 5 6 -3 -1000.0 0.5\n"
                                                "3 : 7 8 9 20 -1000.0 1\n"
                                                "4 : 10 11 12 20 -1000.0 0.25\n"
                                                "5 : 0 0 1 nan -1000.0 0\n");
    EXPECT_EQ(out.logged(), "");
}

TEST(MeshFiles, emptyMeshGivesHeadersOnlyAndNoRocKeysNoRows) {
    const OutputCase out;
    const Array2D<float> mesh(0, 3, 0.0f);
    const MeshFields f = emptyFields(0);
    writeSpeedFile(out.run(), 0, 4, mesh, f);
    EXPECT_EQ(out.output("speed_t0_p4.csv"), "speed,x,y,z\n");
    writeFieldFile(out.run(), "front", 0, 4, mesh, f);
    EXPECT_EQ(out.output("front_t0_p4.csv"), "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n");
    writeMeshFile(out.run(), 4, mesh, f);
    EXPECT_EQ(out.output("LAT_mesh_p4.txt"), "");

    // The loop band's fields carry no ROC keys.
    const Array2D<float> one = points({{1, 2, 3}});
    MeshFields loopband = emptyFields(1);
    loopband.rocKeys.clear();
    writeRocFile(out.run(), 5, 1, one, loopband);
    EXPECT_EQ(out.output("roc_t5_p1.txt"), "");
}

} // namespace
