#include "output/graphFiles.h"
#include "output/outputFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using fixtures::OutputCase;

TEST(GraphFiles, writeAdjacencyListAndNodeCoordinates) {
    const OutputCase out;
    Array2D<float> coord(3, 3, 0.0f);
    const float rows[3][3] = {
        {12.5f, -30.25f, 88.0f}, {1.0f / 3.0f, 2500000.0f, -0.0f}, {0.00001234f, 0.0f, 654.3219f}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            coord[i][k] = rows[i][k];
        }
    }
    const Graph nb(3, &coord);
    Graph wg(3);
    // A weighted edge is listed once; targets ascending whatever the order they were set in.
    wg.setEdge(1, 0);
    wg.incrementEdge(1, 0);
    wg.incrementEdge(1, 0);
    wg.setEdge(2, 1);
    wg.setEdge(2, 0);
    writeGraphFiles(out.run(), 250, wg, nb);
    EXPECT_EQ(out.output("graph_t250_adj_list.txt"), "0 :\n1 : 0\n2 : 0 1\n");
    EXPECT_EQ(out.output("node_coords_t250.txt"),
              "0 : 12.5 -30.25 88\n1 : 0.333333 2.5e+06 -0\n2 : 1.234e-05 0 654.322\n");
}

TEST(GraphFiles, emptyGraphGivesEmptyFilesAndMissingFolderTwoReportedFailures) {
    const testing_support::TempDir dir;
    const testing_support::CapturedRun noFolder(dir.path().string());
    const Graph empty(0);
    writeGraphFiles(noFolder.context(), 0, empty, empty);
    const std::string root = dir.path().string();
    EXPECT_EQ(noFolder.logged(), "[ERROR] Unable to write file: " + root +
                                     "/output/graph_t0_adj_list.txt (No such file or directory)\n" +
                                     "[ERROR] Unable to write file: " + root +
                                     "/output/node_coords_t0.txt (No such file or directory)\n");
    EXPECT_EQ(noFolder.writeFailures(), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "output"));

    const OutputCase out;
    out.dir().write("output/graph_t-5_adj_list.txt", "old content\n");
    writeGraphFiles(out.run(), -5, empty, empty);
    EXPECT_EQ(out.output("graph_t-5_adj_list.txt"), "");
    EXPECT_TRUE(out.hasOutput("node_coords_t-5.txt"));
    EXPECT_EQ(out.output("node_coords_t-5.txt"), "");
    EXPECT_EQ(out.writeFailures(), 0);
}

} // namespace
