#include "output/writers.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

namespace {

using testing_support::readFile;
using testing_support::TempDir;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A base front and a wavefront whose fields the tests set directly.
class TestBasefront : public Basefront {
public:
    TestBasefront(const Array2D<float>& mesh, std::vector<float> times)
        : Basefront(1, mesh.rows(), 200) {
        init(mesh, std::vector<float>{0.0f});
        atMesh = std::move(times);
    }
    void setReduced(Array2D<float> points, std::vector<float> times) {
        aopReduced = points.rows();
        coordReduced = std::move(points);
        atReduced = std::move(times);
    }
};

class TestWavefront : public Wavefront {
public:
    TestWavefront(int aopCount, const Array2D<float>& mesh)
        : Wavefront(aopCount, mesh.rows(), 200) {
        init(mesh, std::vector<float>(static_cast<std::size_t>(aopCount), 0.0f));
        rocKeys.assign(static_cast<std::size_t>(mesh.rows()), -1);
    }
    void setPoint(int i, float at, Vec3 direction, float pointSpeed, int rocKey) {
        atMesh[static_cast<std::size_t>(i)] = at;
        for (int k = 0; k < 3; ++k) {
            dirMesh[i][k] = direction[static_cast<std::size_t>(k)];
        }
        speed[i][0] = pointSpeed;
        rocKeys[static_cast<std::size_t>(i)] = rocKey;
    }
};

Array2D<float> points(const std::vector<Vec3>& rows) {
    Array2D<float> set(static_cast<int>(rows.size()), 3, 0.0f);
    for (int i = 0; i < set.rows(); ++i) {
        for (int k = 0; k < 3; ++k) {
            set[i][k] = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
        }
    }
    return set;
}

class Writer : public testing::Test {
protected:
    Writer() { std::filesystem::create_directory(dir.path() / "output"); }
    std::string root() const { return dir.path().string(); }
    std::string output(const std::string& name) const {
        return readFile(dir.path() / "output" / name);
    }
    TempDir dir;
};

TEST_F(Writer, loopFileHoldsAtMostAHundredLoopsUpToTheFirstEmptyRecord) {
    const int cycle[] = {4, 9, 17};
    const float phases[] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f};
    const Loop loop(20, 3, 95.3f, cycle, LoopScores{12.5f, 0.75f, 1.0f}, Vec3{1.5f, -2.0f, 30.25f},
                    phases);
    const std::string line = "1.5,-2,30.25,0,12.5,0.75,95.3,4,0,9,0.333333,17,0.666667\n";

    std::vector<Loop> loops(150, loop);
    writeResultLoops(root(), 1250, loops);
    const std::string hundred = output("result_loops_t1250.csv");
    EXPECT_EQ(hundred.size(), 100 * line.size());
    EXPECT_TRUE(hundred.starts_with(line));

    std::vector<Loop> two = {loop, loop, Loop(), loop};
    writeResultLoops(root(), -40, two);
    EXPECT_EQ(output("result_loops_t-40.csv"), line + line);

    writeResultLoops(root(), 0, std::vector<Loop>{Loop()});
    EXPECT_EQ(output("result_loops_t0.csv"), "");
}

TEST_F(Writer, focalFilesListEveryArrowInRowThenColumnOrder) {
    const Array2D<float> mesh = points({{0, 0, 0}});
    TestBasefront front(mesh, {1.0f});
    Array2D<float> reduced = points({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4.5f, -7, 33}});
    front.setReduced(reduced, {1, 2, 3, 4, 5});
    FocalArrows focals(5);
    focals.set(3, 4);
    focals.set(3, 2);
    focals.set(4, 0);
    testing::internal::CaptureStdout();
    writeResultFocal(root(), 0, front, focals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DEBUG] end of focal\n");
    EXPECT_EQ(output("result_focal_t0.csv"), "3,3,3,1,0,0,0,3,0,2,0\n"
                                             "3,3,3,1,0,0,0,3,0,4,0\n"
                                             "4.5,-7,33,1,0,0,0,4,0,0,0\n");

    const Graph nodes(5, &reduced);
    testing::internal::CaptureStdout();
    writeResultFocal(root(), 75, nodes, focals);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(output("result_focal_t75.csv"), output("result_focal_t0.csv"));

    writeResultFocal(root(), 80, Graph(0), FocalArrows(0));
    EXPECT_EQ(output("result_focal_t80.csv"), "");
}

TEST_F(Writer, baseFrontFilesListScarAndTheReducedMap) {
    const Array2D<float> mesh = points({{12.5f, -30.25f, 88}, {1, 2, 3}, {4, 5, 6}});
    TestBasefront front(mesh, {nan, 10.0f, nan});
    front.setReduced(points({{12.5f, -30.25f, 88}, {0.1f, 0.2f, 0.3f}}), {-41.5f, 7});
    writeScarFile(root(), 1500, front);
    EXPECT_EQ(output("scar_p1500.csv"), "12.5,-30.25,88,black\n4,5,6,black\n");
    writeLatFile(root(), front);
    EXPECT_EQ(output("LAT_p2.txt"), "0 : 12.5 -30.25 88 -41.5\n1 : 0.1 0.2 0.3 7\n");

    TestBasefront healthy(mesh, {1.0f, 2.0f, 0.0f});
    writeScarFile(root(), 3, healthy);
    EXPECT_EQ(output("scar_p3.csv"), "");
}

TEST_F(Writer, wavefrontFilesKeepTheirRowsAndFilters) {
    const Array2D<float> mesh =
        points({{12.5f, -30.25f, 88}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {0, 0, 1}});
    TestWavefront front(1500, mesh);
    front.setPoint(0, 35.5f, {1.5f, 2.0f, 0.0f}, 0.82f, 1);
    front.setPoint(1, 0.0f, {1, 0, 0}, 0.5f, 2);      // time 0: no front row
    front.setPoint(2, -3.0f, {1, 0, 0}, 0.5f, -1);    // negative time: no front row
    front.setPoint(3, 20.0f, {600, 800, 0}, 1.0f, 1); // length exactly 1000: no front row
    front.setPoint(4, 20.0f, {0, 0, 0}, 0.25f, -1);   // no direction: no front row
    front.setPoint(5, nan, {0, 0, 2}, 0.0f, -1);      // scar: no front row

    writeFront(root(), "front", 250, 1500, front);
    const std::string header = "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n";
    EXPECT_EQ(output("front_t250_p1500.csv"), header + "35.5,2.5,12.5,-30.25,88,0.6,0.8,0\n");

    Options o;
    o.root = root();
    o.aop = 1500;
    writeFront("loopband", front, o);
    EXPECT_EQ(output("loopband_t0_p1500.csv"), output("front_t250_p1500.csv"));
    writeFront("loopband", front, o, -20);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "output/loopband_t-20_p1500.csv"));

    writeROC(root(), 0, 1500, front);
    EXPECT_EQ(output("roc_t0_p1500.txt"), "12.5,-30.25,88,white\n7,8,9,white\n");
    writeSpeed(front, o);
    EXPECT_EQ(output("speed_t0_p1500.csv"), "speed,x,y,z\n0.82,12.5,-30.25,88\n0.5,1,2,3\n"
                                            "0.5,4,5,6\n1,7,8,9\n0.25,10,11,12\n0,0,0,1\n");
    writeMeshFile(root(), front);
    EXPECT_EQ(output("LAT_mesh_p1500.txt"), "0 : 12.5 -30.25 88 35.5 -1000.0 0.82\n"
                                            "1 : 1 2 3 0 -1000.0 0.5\n"
                                            "2 : 4 5 6 -3 -1000.0 0.5\n"
                                            "3 : 7 8 9 20 -1000.0 1\n"
                                            "4 : 10 11 12 20 -1000.0 0.25\n"
                                            "5 : 0 0 1 nan -1000.0 0\n");
}

TEST_F(Writer, emptyMeshGivesHeadersOnly) {
    const Array2D<float> mesh(0, 3, 0.0f);
    TestWavefront front(4, mesh);
    Options o;
    o.root = root();
    o.aop = 4;
    writeSpeed(front, o);
    EXPECT_EQ(output("speed_t0_p4.csv"), "speed,x,y,z\n");
    writeFront("front", front, o);
    EXPECT_EQ(output("front_t0_p4.csv"), "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed\n");
    writeMeshFile(root(), front);
    EXPECT_EQ(output("LAT_mesh_p4.txt"), "");
}

TEST_F(Writer, copyFileCopiesLinesWithLineFeeds) {
    dir.write("input/three.txt", "a\r\nb\nc");
    copyFile(root(), "three.txt");
    EXPECT_EQ(output("three.txt"), "a\nb\nc\n");
    dir.write("input/empty.txt", "");
    copyFile(root(), "empty.txt");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "output/empty.txt"));
    EXPECT_EQ(output("empty.txt"), "");

    testing::internal::CaptureStdout();
    copyFile(root(), "absent.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Unable to open file: " + root() + "/input/absent.txt\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output/absent.txt"));
}

} // namespace
