#pragma once

#include <span>
#include <string>
#include <string_view>

// The folder layout of a case and the names of the files in it. A case folder ROOT holds
// ROOT/input/ (what the engine reads) and ROOT/output/ (what it writes). In the names, t is an
// analysed time (0 for a single map, the window start in a time series) and n a point count.
// Every program that reads or writes case files takes the names from here.
namespace case_files {

inline constexpr std::string_view inputFolder = "input";
inline constexpr std::string_view outputFolder = "output";

// ROOT/input/name and ROOT/output/name.
std::string inputPath(std::string_view root, std::string_view name);
std::string outputPath(std::string_view root, std::string_view name);

// "LAT_p<n>.txt": a point file in the map layout (the time series' point file in input/, the
// reduced map of a single map in output/).
std::string pointFile(int n);
// "LAT_mesh_p<n>.txt": the mesh file (input/), the mesh with its fields (output/).
std::string meshFile(int n);
// "mesh_triangles.txt" (input/): the mesh's triangles, written by the importer.
inline constexpr std::string_view meshTriangles = "mesh_triangles.txt";

// Result files (output/).
std::string resultLoops(int t); // "result_loops_t<t>.csv"
std::string resultFocal(int t); // "result_focal_t<t>.csv"
// Display files (output/).
std::string scarFile(int n);                          // "scar_p<n>.csv"
std::string fieldFile(std::string_view field, int t, int n); // "<field>_t<t>_p<n>.csv"
inline constexpr std::string_view frontField = "front";
inline constexpr std::string_view loopbandField = "loopband";
std::string rocFile(int t, int n);   // "roc_t<t>_p<n>.txt"
std::string speedFile(int t, int n); // "speed_t<t>_p<n>.csv"
// Graph files (output/).
std::string adjacencyFile(int t);  // "graph_t<t>_adj_list.txt"
std::string nodeCoordsFile(int t); // "node_coords_t<t>.txt"

// Every file name above as a pattern with the placeholders "<t>" and "<n>", with the folder it
// belongs in: the list other programs (the front end) read.
struct Pattern {
    std::string_view kind;
    std::string_view folder;
    std::string_view pattern;
};
std::span<const Pattern> patterns();

} // namespace case_files
