#pragma once

#include "mesh.h"
#include "settings/fieldSettings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace validate {

// A case as the engine gets it, with the truth its outputs are measured against. The vectors
// per vertex follow `mesh.points`; a NaN truth leaves the vertex out of the measures.
struct EngineCase {
    std::string scenario;
    int number = 0; // the case number the case's random numbers are seeded from
    std::string anatomy;
    Mesh mesh;
    bool withTriangles = true;
    std::vector<Point3> points; // the map, as written to map.txt
    std::vector<double> times;
    double cycleLength = 0.0; // --period (whole ms)
    bool periodic = false;    // how the times must be read
    std::vector<double> vertexTruth;
    // A second true time at the vertices of a line of block (its other side), else NaN.
    std::vector<double> vertexTruthAlt;
    std::vector<double> vertexSpeed; // true speed (mm/ms), NaN where it has no value
    std::vector<char> defectVertex;  // 1 for a vertex of a mesh defect (empty: none)
    std::vector<Point3> foci;
    bool hasCircuit = false;
    Axis circuit; // the circuit's obstacle
    // The second obstacle of a reentry with a line of block, where the short way round it takes
    // more than half a cycle and no more than 5 % over it: the true activation travels round it
    // once per cycle as well (a figure-of-eight with the circuit), so it is no bystander.
    std::vector<Axis> alsoCircuits;
    std::vector<Axis> bystanders; // the other obstacles
    // The true velocity has no value within 5 mm of these (foci) and 3 mm of these (lines of
    // block, seams).
    std::vector<Point3> excluded5;
    std::vector<Point3> excluded3;
    // The vertices of the line of block (reentry with a line of block), else empty.
    std::vector<Point3> line;
    // The isolated points far too early (clinical-defects), else empty.
    std::vector<Point3> decoys;
    // Points along a seam of the map's times (reference-seam), else empty.
    std::vector<Point3> seam;
    // Free text about the construction, for the per-case table.
    std::string note;
};

// What a run of the engine left: its exit status (that of the engine's main: 0, or 2 when it
// stopped on an error), the error, its log and the warnings in it.
struct EngineRun {
    int status = -1;
    std::string error;
    std::string log;
    std::vector<std::string> warnings;
};

// Writes the case folder `root` (input/map.txt, the mesh file and, with triangles,
// mesh_triangles.txt) and runs the engine's analysis on it in this process. The truth goes
// beside input/ and output/, for a look at a case: truth_vertices.csv (per vertex the true time,
// the second one of a line of block, the true speed, whether a defect made the vertex) and
// truth_features.csv (foci, obstacle axes, the line of block, the seam).
EngineRun runEngine(const EngineCase& c, const FieldSettings& settings,
                    const std::filesystem::path& root);

} // namespace validate
