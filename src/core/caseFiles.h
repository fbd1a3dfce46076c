#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The folder layout of a case and the names of the files in it. A case folder ROOT holds
// ROOT/input/ (what the engine reads), ROOT/output/ (what it writes) and ROOT/output/vtk/ (what
// kavro-export writes). Every name is a pattern in which "<t>" stands for an analysed time (0 for
// a single map, the window start in a time series; it may be negative) and "<n>" for a point
// count. Every program that reads or writes case files takes the names from here.
namespace case_files {

// The folders, relative to ROOT.
inline constexpr std::string_view inputFolder = "input";
inline constexpr std::string_view outputFolder = "output";
inline constexpr std::string_view vtkFolder = "output/vtk";

// ROOT/input/name and ROOT/output/name.
std::string inputPath(std::string_view root, std::string_view name);
std::string outputPath(std::string_view root, std::string_view name);

// Input files. A point file in the map layout (the time series' point file in input/, the
// reduced map of a single map in output/), the mesh file (input/; the mesh with its fields in
// output/) and the mesh's triangles, written by the importer.
inline constexpr std::string_view pointPattern = "LAT_p<n>.txt";
inline constexpr std::string_view meshPattern = "LAT_mesh_p<n>.txt";
inline constexpr std::string_view meshTriangles = "mesh_triangles.txt";
// What kavro-import read and how it changed it: the source files, the LAT offset, and each kept
// point's name and original LAT (JSON).
inline constexpr std::string_view importRecord = "import.json";
// Result files (output/).
inline constexpr std::string_view loopsPattern = "result_loops_t<t>.csv";
inline constexpr std::string_view focalPattern = "result_focal_t<t>.csv";
// Display files (output/).
inline constexpr std::string_view scarPattern = "scar_p<n>.csv";
inline constexpr std::string_view frontPattern = "front_t<t>_p<n>.csv";
inline constexpr std::string_view loopbandPattern = "loopband_t<t>_p<n>.csv";
inline constexpr std::string_view rocPattern = "roc_t<t>_p<n>.txt";
inline constexpr std::string_view speedPattern = "speed_t<t>_p<n>.csv";
// Fields files (output/): activation time, velocity and divergence on the mesh, the velocity
// estimates at the measured points, the ranked sources, and the summary of the findings.
inline constexpr std::string_view fieldsPattern = "fields_t<t>.csv";
inline constexpr std::string_view cvPointsPattern = "cv_points_t<t>.csv";
inline constexpr std::string_view sourcesPattern = "sources_t<t>.csv";
inline constexpr std::string_view summaryFile = "summary.json";
// Bookkeeping (output/): the record of the last run and the lock every program holds while it
// works on the folder; the 3-D report that kavro-export writes, and the record of the export
// (which run output/vtk/ and the report are of, and their files).
inline constexpr std::string_view runRecord = "run.json";
inline constexpr std::string_view folderLock = "kavro.lock";
inline constexpr std::string_view htmlReport = "report.html";
inline constexpr std::string_view exportRecord = "export.json";
// Graph files (output/).
inline constexpr std::string_view adjacencyPattern = "graph_t<t>_adj_list.txt";
inline constexpr std::string_view nodeCoordsPattern = "node_coords_t<t>.txt";
// VTK files (output/vtk/).
inline constexpr std::string_view vtkMeshPattern = "mesh_t<t>.vtp";
inline constexpr std::string_view vtkLoopsPattern = "loops_t<t>.vtp";
inline constexpr std::string_view vtkFocalPattern = "focal_t<t>.vtp";
inline constexpr std::string_view vtkPointsPattern = "points_t<t>.vtp";
inline constexpr std::string_view vtkSourcesPattern = "sources_t<t>.vtp";
inline constexpr std::string_view vtkCollection = "results.pvd";

// `pattern` with "<t>" written as t and "<n>" as n (in decimal, as std::to_string writes them).
std::string fileName(std::string_view pattern, int t, int n);

std::string pointFile(int n);
std::string meshFile(int n);
// How the mesh file is named, for the message when it is missing.
std::string meshNameRule(int n);
std::string resultLoops(int t);
std::string resultFocal(int t);
std::string scarFile(int n);
// The front or loop band file: `field` is frontField or loopbandField (anything else is a fault
// of the caller: std::invalid_argument).
inline constexpr std::string_view frontField = "front";
inline constexpr std::string_view loopbandField = "loopband";
std::string fieldFile(std::string_view field, int t, int n);
std::string rocFile(int t, int n);
std::string speedFile(int t, int n);
std::string fieldsFile(int t);
std::string cvPointsFile(int t);
std::string sourcesFile(int t);
std::string adjacencyFile(int t);
std::string nodeCoordsFile(int t);
std::string vtkMeshFile(int t);
std::string vtkLoopsFile(int t);
std::string vtkFocalFile(int t);
std::string vtkPointsFile(int t);
std::string vtkSourcesFile(int t);

// The numbers found in a file name, one for each placeholder of its pattern.
struct NameNumbers {
    std::optional<int> t;
    std::optional<int> n;

    bool operator==(const NameNumbers&) const = default;
};

// The numbers of `name` when fileName(pattern, t, n) writes exactly `name` for some t and n:
// each placeholder is the decimal digits of an int without leading zeros, with a minus sign only
// for "<t>"; anything else (another text around them, a missing number, "+1", "007", "-0")
// is no match. Each placeholder stands at most once in a pattern, followed by a non-digit.
std::optional<NameNumbers> matchName(std::string_view pattern, std::string_view name);

// Every file a case folder can hold, with its folder (relative to ROOT): the list other programs
// (the front end) read. `patterns` are the inputs and the results; `bookkeeping` the files
// around them (the run record, the folder lock, the HTML report, the export record), which no
// run lists among its results.
struct Pattern {
    std::string_view kind;
    std::string_view folder;
    std::string_view pattern;
};
std::span<const Pattern> patterns();
std::span<const Pattern> bookkeeping();

} // namespace case_files
