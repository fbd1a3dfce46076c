#include "interop/cartoMesh.h"

#include "input/pointFiles.h"
#include "interop/textInput.h"

#include <climits>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view firstLine = "#TriangulatedMeshVersion2.0";

enum class Section { None, General, Vertices, Triangles, Skipped };

struct Count {
    long long value = 0;
    int line = 0;
};

struct Row {
    long long id = 0;
    std::vector<std::string_view> values;
};

// "id = v1 v2 ...": the id and the values, or nothing when the row has no "=" or no id.
std::optional<Row> splitRow(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    Row row;
    if (!parseInt(trimBlanks(text.substr(0, equals)), row.id)) {
        return std::nullopt;
    }
    row.values = splitBlanks(text.substr(equals + 1));
    return row;
}

class MeshParser {
public:
    explicit MeshParser(const std::string& file) : file_(file) {}

    CartoMesh parse() {
        const std::vector<std::string> lines = readTextLines(file_);
        if (lines.empty() || trimBlanks(lines.front()) != firstLine) {
            failAt(file_, 1,
                   "not a CARTO triangulated mesh: the first line must be \"" +
                       std::string(firstLine) + "\"");
        }
        for (std::size_t k = 1; k < lines.size(); ++k) {
            line_ = static_cast<int>(k) + 1;
            parseLine(trimBlanks(lines[k]));
        }
        finish();
        return std::move(mesh_);
    }

private:
    void parseLine(std::string_view text) {
        if (text.empty() || text.front() == ';') {
            return;
        }
        if (text.front() == '[') {
            if (text.back() != ']') {
                fail("a section name must end with ']'");
            }
            const std::string_view name = trimBlanks(text.substr(1, text.size() - 2));
            section_ = name == "GeneralAttributes"  ? Section::General
                       : name == "VerticesSection"  ? Section::Vertices
                       : name == "TrianglesSection" ? Section::Triangles
                                                    : Section::Skipped;
            return;
        }
        switch (section_) {
        case Section::None:
            fail("a row outside any section");
        case Section::General:
            generalAttribute(text);
            return;
        case Section::Vertices:
            vertexRow(text);
            return;
        case Section::Triangles:
            triangleRow(text);
            return;
        case Section::Skipped:
            return;
        }
    }

    void generalAttribute(std::string_view text) {
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            fail("expected \"key = value\" in [GeneralAttributes]");
        }
        const std::string_view key = trimBlanks(text.substr(0, equals));
        const std::string_view value = trimBlanks(text.substr(equals + 1));
        if (key == "NumVertex" || key == "NumTriangle") {
            Count count;
            if (!parseInt(value, count.value) || count.value < 0 || count.value > INT_MAX) {
                fail(std::string(key) + " must be a whole number of at least 0, not '" +
                     printableToken(value) + "'");
            }
            count.line = line_;
            (key == "NumVertex" ? numVertex_ : numTriangle_) = count;
        }
    }

    void vertexRow(std::string_view text) {
        const std::optional<Row> row = splitRow(text);
        if (!row || row->values.size() != 7) {
            fail("expected \"id = X Y Z NormalX NormalY NormalZ GroupID\"");
        }
        const auto expected = static_cast<long long>(mesh_.vertices.size());
        if (row->id != expected) {
            fail("vertex id " + std::to_string(row->id) + " out of order: expected " +
                 std::to_string(expected));
        }
        std::array<double, 3> xyz{};
        for (std::size_t k = 0; k < 7; ++k) {
            double value = 0;
            if (!parseDouble(row->values[k], value) || !std::isfinite(value)) {
                fail(quotedToken(row->values[k]) + " is not a finite number");
            }
            if (k >= 3) {
                continue;
            }
            // The case files hold single-precision coordinates.
            if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
                fail(quotedToken(row->values[k]) + " in " + "XYZ"[k] + " is out of range");
            }
            xyz[k] = value;
        }
        mesh_.vertices.push_back(xyz);
    }

    void triangleRow(std::string_view text) {
        const std::optional<Row> row = splitRow(text);
        if (!row || row->values.size() != 7) {
            fail("expected \"id = v0 v1 v2 NormalX NormalY NormalZ GroupID\"");
        }
        std::array<int, 3> corners{};
        for (std::size_t k = 0; k < 3; ++k) {
            long long vertex = 0;
            if (!parseInt(row->values[k], vertex) || vertex < 0 || vertex > INT_MAX) {
                fail(quotedToken(row->values[k]) + " is not a vertex id");
            }
            corners[k] = static_cast<int>(vertex);
        }
        for (std::size_t k = 3; k < 6; ++k) {
            double normal = 0;
            if (!parseDouble(row->values[k], normal)) {
                fail(quotedToken(row->values[k]) + " is not a number");
            }
        }
        long long group = 0;
        if (!parseInt(row->values[6], group)) {
            fail(quotedToken(row->values[6]) + " is not a group id");
        }
        ++triangleRows_;
        if (group == hiddenTriangleGroup) {
            ++mesh_.hiddenTriangles;
            return;
        }
        mesh_.triangles.push_back(corners);
        triangleLines_.push_back(line_);
    }

    void finish() {
        if (numVertex_.line == 0) {
            failIn(file_, "no NumVertex in [GeneralAttributes]");
        }
        if (numTriangle_.line == 0) {
            failIn(file_, "no NumTriangle in [GeneralAttributes]");
        }
        const auto vertexRows = static_cast<long long>(mesh_.vertices.size());
        if (numVertex_.value != vertexRows) {
            failAt(file_, numVertex_.line,
                   "NumVertex is " + std::to_string(numVertex_.value) +
                       ", but [VerticesSection] holds " + std::to_string(vertexRows) + " rows");
        }
        if (numTriangle_.value != triangleRows_) {
            failAt(file_, numTriangle_.line,
                   "NumTriangle is " + std::to_string(numTriangle_.value) +
                       ", but [TrianglesSection] holds " + std::to_string(triangleRows_) + " rows");
        }
        if (vertexRows == 0) {
            failIn(file_, "the mesh has no vertices");
        }
        for (std::size_t t = 0; t < mesh_.triangles.size(); ++t) {
            for (int vertex : mesh_.triangles[t]) {
                if (vertex >= vertexRows) {
                    failAt(file_, triangleLines_[t],
                           "vertex " + std::to_string(vertex) + " is not among the " +
                               std::to_string(vertexRows) + " vertices");
                }
            }
        }
    }

    [[noreturn]] void fail(const std::string& what) const { failAt(file_, line_, what); }

    const std::string& file_;
    CartoMesh mesh_;
    Section section_ = Section::None;
    int line_ = 0;
    Count numVertex_;
    Count numTriangle_;
    long long triangleRows_ = 0;
    std::vector<int> triangleLines_;
};

} // namespace

CartoMesh readCartoMesh(const std::string& file) {
    return MeshParser(file).parse();
}
