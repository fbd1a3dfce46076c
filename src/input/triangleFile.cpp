#include "input/triangleFile.h"

#include "core/error.h"
#include "input/inputFile.h"
#include "input/pointFiles.h"

#include <charconv>
#include <filesystem>
#include <string_view>

namespace {

[[noreturn]] void failAt(const std::string& file, int line, const std::string& what) {
    throw RunError("Triangle file " + file + ", line " + std::to_string(line) + ": " + what,
                   exitData);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> tokensOf(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && isBlank(line[k])) {
            ++k;
        }
        const std::size_t begin = k;
        while (k < line.size() && !isBlank(line[k])) {
            ++k;
        }
        if (k > begin) {
            tokens.push_back(line.substr(begin, k - begin));
        }
    }
    return tokens;
}

} // namespace

std::optional<std::vector<MeshTriangle>> readTriangleFile(const std::string& file,
                                                          int vertexCount) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    InputFile in(file);
    if (!in.isOpen()) {
        throw RunError(in.unableToOpen(), exitData);
    }
    std::vector<MeshTriangle> triangles;
    std::string text;
    while (in.nextLine(text)) {
        const int lineNumber = in.lineNumber();
        const std::vector<std::string_view> tokens = tokensOf(text);
        if (tokens.empty()) {
            continue;
        }
        if (tokens.size() != 3) {
            failAt(file, lineNumber,
                   "expected three vertex indices \"v0 v1 v2\", found " +
                       std::to_string(tokens.size()) + " tokens");
        }
        MeshTriangle triangle{};
        for (std::size_t c = 0; c < 3; ++c) {
            const std::string_view token = tokens[c];
            int vertex = -1;
            const auto [end, status] =
                std::from_chars(token.data(), token.data() + token.size(), vertex);
            if (status != std::errc() || end != token.data() + token.size() || vertex < 0 ||
                vertex >= vertexCount) {
                std::string what(1, '\'');
                what += printableToken(token);
                what += "' is not a vertex index of the ";
                what += std::to_string(vertexCount);
                what += " mesh points";
                failAt(file, lineNumber, what);
            }
            triangle[c] = vertex;
        }
        triangles.push_back(triangle);
    }
    return triangles;
}
