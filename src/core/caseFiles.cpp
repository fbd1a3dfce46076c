#include "core/caseFiles.h"

#include <array>

namespace case_files {

namespace {

constexpr std::array<Pattern, 14> allPatterns{{
    {"point file", inputFolder, "LAT_p<n>.txt"},
    {"mesh file", inputFolder, "LAT_mesh_p<n>.txt"},
    {"mesh triangles", inputFolder, meshTriangles},
    {"loops", outputFolder, "result_loops_t<t>.csv"},
    {"focal sources", outputFolder, "result_focal_t<t>.csv"},
    {"reduced map", outputFolder, "LAT_p<n>.txt"},
    {"mesh with fields", outputFolder, "LAT_mesh_p<n>.txt"},
    {"scar", outputFolder, "scar_p<n>.csv"},
    {"front", outputFolder, "front_t<t>_p<n>.csv"},
    {"loop band", outputFolder, "loopband_t<t>_p<n>.csv"},
    {"ROC keys", outputFolder, "roc_t<t>_p<n>.txt"},
    {"speed", outputFolder, "speed_t<t>_p<n>.csv"},
    {"adjacency", outputFolder, "graph_t<t>_adj_list.txt"},
    {"node coordinates", outputFolder, "node_coords_t<t>.txt"},
}};

std::string joined(std::string_view root, std::string_view folder, std::string_view name) {
    std::string path(root);
    path += '/';
    path += folder;
    path += '/';
    path += name;
    return path;
}

} // namespace

std::string inputPath(std::string_view root, std::string_view name) {
    return joined(root, inputFolder, name);
}

std::string outputPath(std::string_view root, std::string_view name) {
    return joined(root, outputFolder, name);
}

std::string pointFile(int n) {
    return "LAT_p" + std::to_string(n) + ".txt";
}

std::string meshFile(int n) {
    return "LAT_mesh_p" + std::to_string(n) + ".txt";
}

std::string resultLoops(int t) {
    return "result_loops_t" + std::to_string(t) + ".csv";
}

std::string resultFocal(int t) {
    return "result_focal_t" + std::to_string(t) + ".csv";
}

std::string scarFile(int n) {
    return "scar_p" + std::to_string(n) + ".csv";
}

std::string fieldFile(std::string_view field, int t, int n) {
    return std::string(field) + "_t" + std::to_string(t) + "_p" + std::to_string(n) + ".csv";
}

std::string rocFile(int t, int n) {
    return "roc_t" + std::to_string(t) + "_p" + std::to_string(n) + ".txt";
}

std::string speedFile(int t, int n) {
    return "speed_t" + std::to_string(t) + "_p" + std::to_string(n) + ".csv";
}

std::string adjacencyFile(int t) {
    return "graph_t" + std::to_string(t) + "_adj_list.txt";
}

std::string nodeCoordsFile(int t) {
    return "node_coords_t" + std::to_string(t) + ".txt";
}

std::span<const Pattern> patterns() {
    return allPatterns;
}

} // namespace case_files
