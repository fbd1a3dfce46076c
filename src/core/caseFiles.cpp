#include "core/caseFiles.h"

#include <array>
#include <charconv>
#include <stdexcept>

namespace case_files {

namespace {

constexpr std::string_view timePlaceholder = "<t>";
constexpr std::string_view countPlaceholder = "<n>";

constexpr std::array<Pattern, 25> allPatterns{{
    {"point file", inputFolder, pointPattern},
    {"mesh file", inputFolder, meshPattern},
    {"mesh triangles", inputFolder, meshTriangles},
    {"import record", inputFolder, importRecord},
    {"loops", outputFolder, loopsPattern},
    {"focal sources", outputFolder, focalPattern},
    {"reduced map", outputFolder, pointPattern},
    {"mesh with fields", outputFolder, meshPattern},
    {"scar", outputFolder, scarPattern},
    {"front", outputFolder, frontPattern},
    {"loop band", outputFolder, loopbandPattern},
    {"ROC keys", outputFolder, rocPattern},
    {"speed", outputFolder, speedPattern},
    {"fields", outputFolder, fieldsPattern},
    {"point velocities", outputFolder, cvPointsPattern},
    {"sources", outputFolder, sourcesPattern},
    {"summary", outputFolder, summaryFile},
    {"adjacency", outputFolder, adjacencyPattern},
    {"node coordinates", outputFolder, nodeCoordsPattern},
    {"VTK mesh", vtkFolder, vtkMeshPattern},
    {"VTK loops", vtkFolder, vtkLoopsPattern},
    {"VTK focal sources", vtkFolder, vtkFocalPattern},
    {"VTK measured points", vtkFolder, vtkPointsPattern},
    {"VTK ranked sources", vtkFolder, vtkSourcesPattern},
    {"VTK collection", vtkFolder, vtkCollection},
}};

constexpr std::array<Pattern, 4> bookkeepingFiles{{
    {"run record", outputFolder, runRecord},
    {"folder lock", outputFolder, folderLock},
    {"HTML report", outputFolder, htmlReport},
    {"export record", outputFolder, exportRecord},
}};

std::string joined(std::string_view root, std::string_view folder, std::string_view name) {
    std::string path(root);
    path += '/';
    path += folder;
    path += '/';
    path += name;
    return path;
}

// The number at the start of `text` as fileName writes it (a sign only when `signedNumber`), and
// the characters it takes.
std::optional<std::pair<int, std::size_t>> leadingNumber(std::string_view text, bool signedNumber) {
    std::size_t end = signedNumber && text.starts_with('-') ? 1 : 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    int value = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + end, value);
    if (error != std::errc() || last != text.data() + end ||
        std::to_string(value) != text.substr(0, end)) {
        return std::nullopt;
    }
    return std::pair{value, end};
}

} // namespace

std::string inputPath(std::string_view root, std::string_view name) {
    return joined(root, inputFolder, name);
}

std::string outputPath(std::string_view root, std::string_view name) {
    return joined(root, outputFolder, name);
}

std::string fileName(std::string_view pattern, int t, int n) {
    std::string name;
    for (std::size_t k = 0; k < pattern.size();) {
        const std::string_view rest = pattern.substr(k);
        if (rest.starts_with(timePlaceholder)) {
            name += std::to_string(t);
            k += timePlaceholder.size();
        } else if (rest.starts_with(countPlaceholder)) {
            name += std::to_string(n);
            k += countPlaceholder.size();
        } else {
            name += pattern[k++];
        }
    }
    return name;
}

std::optional<NameNumbers> matchName(std::string_view pattern, std::string_view name) {
    NameNumbers numbers;
    std::size_t at = 0;
    for (std::size_t k = 0; k < pattern.size();) {
        const std::string_view rest = pattern.substr(k);
        const bool time = rest.starts_with(timePlaceholder);
        if (time || rest.starts_with(countPlaceholder)) {
            const auto number = leadingNumber(name.substr(at), time);
            if (!number) {
                return std::nullopt;
            }
            (time ? numbers.t : numbers.n) = number->first;
            at += number->second;
            k += (time ? timePlaceholder : countPlaceholder).size();
        } else {
            if (at >= name.size() || name[at] != pattern[k]) {
                return std::nullopt;
            }
            ++at;
            ++k;
        }
    }
    if (at != name.size()) {
        return std::nullopt;
    }
    return numbers;
}

std::string pointFile(int n) {
    return fileName(pointPattern, 0, n);
}

std::string meshFile(int n) {
    return fileName(meshPattern, 0, n);
}

std::string meshNameRule(int n) {
    return "the mesh of a map of --aop " + std::to_string(n) + " points is the file " +
           meshFile(n) + " in the input folder of the case";
}

std::string resultLoops(int t) {
    return fileName(loopsPattern, t, 0);
}

std::string resultFocal(int t) {
    return fileName(focalPattern, t, 0);
}

std::string scarFile(int n) {
    return fileName(scarPattern, 0, n);
}

std::string fieldFile(std::string_view field, int t, int n) {
    if (field == frontField) {
        return fileName(frontPattern, t, n);
    }
    if (field == loopbandField) {
        return fileName(loopbandPattern, t, n);
    }
    throw std::invalid_argument("no file name for the field '" + std::string(field) + "'");
}

std::string rocFile(int t, int n) {
    return fileName(rocPattern, t, n);
}

std::string speedFile(int t, int n) {
    return fileName(speedPattern, t, n);
}

std::string fieldsFile(int t) {
    return fileName(fieldsPattern, t, 0);
}

std::string cvPointsFile(int t) {
    return fileName(cvPointsPattern, t, 0);
}

std::string sourcesFile(int t) {
    return fileName(sourcesPattern, t, 0);
}

std::string adjacencyFile(int t) {
    return fileName(adjacencyPattern, t, 0);
}

std::string nodeCoordsFile(int t) {
    return fileName(nodeCoordsPattern, t, 0);
}

std::string vtkMeshFile(int t) {
    return fileName(vtkMeshPattern, t, 0);
}

std::string vtkLoopsFile(int t) {
    return fileName(vtkLoopsPattern, t, 0);
}

std::string vtkFocalFile(int t) {
    return fileName(vtkFocalPattern, t, 0);
}

std::string vtkPointsFile(int t) {
    return fileName(vtkPointsPattern, t, 0);
}

std::string vtkSourcesFile(int t) {
    return fileName(vtkSourcesPattern, t, 0);
}

std::span<const Pattern> patterns() {
    return allPatterns;
}

std::span<const Pattern> bookkeeping() {
    return bookkeepingFiles;
}

} // namespace case_files
