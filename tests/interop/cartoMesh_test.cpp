#include "core/error.h"
#include "interop/cartoMesh.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

// A small mesh as the mapping system writes it: Windows line ends, comments, a hidden triangle,
// a skipped section and one the reader does not know.
const std::vector<std::string> meshLines = {
    "#TriangulatedMeshVersion2.0",               // 1
    "; exported for the tests",                  // 2
    "[GeneralAttributes]",                       // 3
    "MeshID          = 1",                       // 4
    "NumVertex       = 4",                       // 5
    "NumTriangle     = 3",                       // 6
    "MeshColor       = 0 1 0 1",                 // 7
    "",                                          // 8
    "[VerticesSection]",                         // 9
    ";   X Y Z NormalX NormalY NormalZ GroupID", // 10
    "  0 =  0.5 0 0  0 0 1 0",                   // 11
    "  1 = 10 0 0  0 0 1 0",                     // 12
    "  2 = 0 10 0  0 0 1 0",                     // 13
    "  3 = 10 10 -2.25  0 0 1 0",                // 14
    "",                                          // 15
    "[TrianglesSection]",                        // 16
    "  0 = 0 1 2  0 0 1 0",                      // 17
    "  1 = 1 3 2  0 0 1 -1000000",               // 18
    "  2 = 2 3 0  0 0 1 5",                      // 19
    "[VerticesColorsSection]",                   // 20
    "  0 = 1 2 3",                               // 21
    "[SomethingNewer]",                          // 22
    "free text the reader skips",                // 23
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

TEST(CartoMesh, readsVerticesAndVisibleTriangles) {
    TempDir dir;
    const CartoMesh mesh = readCartoMesh(dir.write("heart.mesh", joined(meshLines)));
    const std::vector<std::array<double, 3>> vertices = {
        {0.5, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, -2.25}};
    EXPECT_EQ(mesh.vertices, vertices);
    const std::vector<std::array<int, 3>> visible = {{0, 1, 2}, {2, 3, 0}};
    EXPECT_EQ(mesh.triangles, visible);
    EXPECT_EQ(mesh.hiddenTriangles, 1);
}

TEST(CartoMesh, faultsNameTheFileAndLine) {
    struct Case {
        const char* name;
        std::size_t line; // 1-based line replaced by `text`
        const char* text;
        std::string message; // after "<file>, line "
    };
    const std::vector<Case> cases = {
        {"wrong first line", 1, "#TriangulatedMeshVersion1.0",
         "1: not a CARTO triangulated mesh: the first line must be "
         "\"#TriangulatedMeshVersion2.0\""},
        {"more vertices announced", 5, "NumVertex = 5",
         "5: NumVertex is 5, but [VerticesSection] holds 4 rows"},
        {"fewer triangles announced", 6, "NumTriangle = 2",
         "6: NumTriangle is 2, but [TrianglesSection] holds 3 rows"},
        {"count that is no number", 5, "NumVertex = four",
         "5: NumVertex must be a whole number of at least 0, not 'four'"},
        {"vertex id skipped", 14, "4 = 10 10 -2.25 0 0 1 0",
         "14: vertex id 4 out of order: expected 3"},
        {"vertex row short", 12, "1 = 10 0 0 0 0 1",
         "12: expected \"id = X Y Z NormalX NormalY NormalZ GroupID\""},
        {"vertex row without id", 12, "= 10 0 0 0 0 1 0",
         "12: expected \"id = X Y Z NormalX NormalY NormalZ GroupID\""},
        {"vertex coordinate no number", 12, "1 = 10 abc 0 0 0 1 0",
         "12: 'abc' is not a finite number"},
        {"vertex coordinate beyond single precision", 12, "1 = 10 1e308 0 0 0 1 0",
         "12: '1e308' in Y is out of range"},
        {"vertex coordinate just beyond single precision", 13, "2 = 0 10 -3.5e38 0 0 1 0",
         "13: '-3.5e38' in Z is out of range"},
        {"triangle beyond the vertices", 19, "2 = 2 3 9 0 0 1 5",
         "19: vertex 9 is not among the 4 vertices"},
        {"triangle corner not an id", 17, "0 = 0 1 2.5 0 0 1 0", "17: '2.5' is not a vertex id"},
        {"triangle group not a number", 17, "0 = 0 1 2 0 0 1 x", "17: 'x' is not a group id"},
        {"section not closed", 16, "[TrianglesSection", "16: a section name must end with ']'"},
        {"row before any section", 2, "0 = 1 2 3", "2: a row outside any section"},
        {"attribute without value", 4, "MeshID",
         "4: expected \"key = value\" in [GeneralAttributes]"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = meshLines;
        lines[c.line - 1] = c.text;
        const std::string file = dir.write("broken.mesh", joined(lines));
        EXPECT_RUN_ERROR(readCartoMesh(file), file + ", line " + c.message, exitData);
    }
}

TEST(CartoMesh, faultsOfTheWholeFile) {
    TempDir dir;
    std::vector<std::string> noCount = meshLines;
    noCount.erase(noCount.begin() + 4);
    std::vector<std::string> empty = {"#TriangulatedMeshVersion2.0", "[GeneralAttributes]",
                                      "NumVertex = 0", "NumTriangle = 0", "[VerticesSection]"};
    struct Case {
        std::string file;
        std::string message;
    };
    const std::string missing = (dir.path() / "missing.mesh").string();
    const std::string noCountFile = dir.write("nocount.mesh", joined(noCount));
    const std::string emptyFile = dir.write("empty.mesh", joined(empty));
    const std::vector<Case> cases = {
        {missing, "Unable to open file: " + missing + " (No such file or directory)"},
        {noCountFile, noCountFile + ": no NumVertex in [GeneralAttributes]"},
        {emptyFile, emptyFile + ": the mesh has no vertices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_RUN_ERROR(readCartoMesh(c.file), c.message, exitData);
    }
}

} // namespace
