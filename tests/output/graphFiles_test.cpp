#include "output/writers.h"
#include "support/testSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using testing_support::readFile;
using testing_support::TempDir;

namespace {

std::string outputFile(const TempDir& dir, const std::string& name) {
    return readFile(dir.path() / "output" / name);
}

} // namespace

TEST(WriterGraph, writesAdjacencyListAndNodeCoordinates) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "output");
    Array2D<float> coord(3, 3, 0.0f);
    const float rows[3][3] = {
        {12.5f, -30.25f, 88.0f}, {1.0f / 3.0f, 2500000.0f, -0.0f}, {0.00001234f, 0.0f, 654.3219f}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            coord[i][k] = rows[i][k];
        }
    }
    Graph nb(3, &coord);
    Graph wg(3);
    // A weighted edge is listed once; targets ascending whatever the order they were set in.
    wg.setEdge(1, 0);
    wg.incrementEdge(1, 0);
    wg.incrementEdge(1, 0);
    wg.setEdge(2, 1);
    wg.setEdge(2, 0);
    writeGraph(dir.path().string(), wg, nb, 250);
    EXPECT_EQ(outputFile(dir, "graph_t250_adj_list.txt"), "0 :\n1 : 0\n2 : 0 1\n");
    EXPECT_EQ(outputFile(dir, "node_coords_t250.txt"),
              "0 : 12.5 -30.25 88\n1 : 0.333333 2.5e+06 -0\n2 : 1.234e-05 0 654.322\n");
}

TEST(WriterGraph, emptyGraphGivesEmptyFilesAndMissingFolderAnError) {
    TempDir dir;
    const Graph empty(0);
    // No output folder: nothing is written; both files are reported.
    testing::internal::CaptureStdout();
    writeGraph(dir.path().string(), empty, empty, 0);
    const std::string root = dir.path().string();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Unable to write file: " + root + "/output/graph_t0_adj_list.txt\n" +
                  "[ERROR] Unable to write file: " + root + "/output/node_coords_t0.txt\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output"));

    std::filesystem::create_directory(dir.path() / "output");
    dir.write("output/graph_t-5_adj_list.txt", "old content\n");
    writeGraph(dir.path().string(), empty, empty, -5);
    EXPECT_EQ(outputFile(dir, "graph_t-5_adj_list.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "output" / "node_coords_t-5.txt"));
    EXPECT_EQ(outputFile(dir, "node_coords_t-5.txt"), "");
}
