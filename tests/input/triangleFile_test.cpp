#include "core/error.h"
#include "input/specialFiles.h"
#include "input/triangleFile.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>

namespace {

using testing_support::TempDir;

TEST(TriangleFile, ReadsTrianglesSkippingBlankLinesAndLineEnds) {
    const TempDir dir;
    const std::string file = dir.write("t.txt", "0 1 2\r\n\n  3\t4 5  \n");
    const auto triangles = readTriangleFile(file, 6);
    ASSERT_TRUE(triangles.has_value());
    EXPECT_EQ(*triangles, (std::vector<MeshTriangle>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_FALSE(readTriangleFile((dir.path() / "missing.txt").string(), 6).has_value());
}

TEST(TriangleFile, AFaultyLineStopsTheRunNamingFileLineAndToken) {
    const TempDir dir;
    struct Fault {
        std::string text;
        std::string message;
    };
    const std::vector<Fault> faults{
        {"0 1 2\n0 1\n", "line 2: expected three vertex indices \"v0 v1 v2\", found 2 tokens"},
        {"0 1 2 3\n", "line 1: expected three vertex indices \"v0 v1 v2\", found 4 tokens"},
        {"0 1 x\n", "line 1: 'x' is not a vertex index of the 6 mesh points"},
        {"0 1 6\n", "line 1: '6' is not a vertex index of the 6 mesh points"},
        {"0 -1 2\n", "line 1: '-1' is not a vertex index of the 6 mesh points"},
        {"0 1 2.5\n", "line 1: '2.5' is not a vertex index of the 6 mesh points"},
    };
    for (const Fault& f : faults) {
        const std::string file = dir.write("t.txt", f.text);
        EXPECT_RUN_ERROR(readTriangleFile(file, 6), "Triangle file " + file + ", " + f.message,
                         exitData);
    }
}

// A triangle file that is not a regular file is refused before it is read (a named pipe would
// hold the run for ever), and so is a line beyond the bound.
TEST(TriangleFile, ASpecialFileOrAnEndlessLineStopsTheRunNamingTheFile) {
    const TempDir dir;
    for (const input_tests::SpecialFile& special : input_tests::specialFiles(dir)) {
        SCOPED_TRACE(special.kind);
        EXPECT_RUN_ERROR(readTriangleFile(special.path, 6),
                         "Unable to open file: " + special.path + " (" + special.reason + ")",
                         exitData);
    }
    const std::string file =
        dir.write("t.txt", "0 1 2\n" + std::string(std::size_t{17} << 20, ' ') + "\n");
    EXPECT_RUN_ERROR(readTriangleFile(file, 6),
                     "Line too long in file " + file +
                         ", line 2: more than 16 MiB without a line end",
                     exitData);
}

} // namespace
