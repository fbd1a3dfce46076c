#pragma once

#include "log/log.h"

#include <optional>
#include <string>
#include <vector>

// kavro-export: the results of a finished run as VTK PolyData files (interop/vtkFile.h) under
// ROOT/output/vtk/, one set per analysed time t (0 for a single map, the window start for each
// window of a time series):
//  - "mesh_t<t>.vtp": the mesh with the point data activation_time (NaN where there is none,
//    scar included), speed, direction (the front file's unit vector, 0 where there is none),
//    direction_scalar (the front file's scalar, NaN where there is none), scar and roc_key
//    (1 marks the point). When a mesh file of ROOT/input holds every point of the output mesh,
//    its vertices are the points, in its order, matched to the output by their coordinates;
//    with ROOT/input/mesh_triangles.txt ("v0 v1 v2" of those vertices, as kavro-import writes
//    it) they form a surface, else vertex cells. Without such an input mesh the output mesh's
//    points are written as vertices. After a fields stage (ROOT/output/fields_t<t>.csv) the mesh
//    also carries lat_interpolated, cv, cv_direction, divergence and distance_to_data, each
//    vertex taking the row at its coordinates (NaN without one);
//  - "sources_t<t>.vtp", only when the fields stage ranked time t: the ranked sources as
//    vertices, best first, with the point data rank, kind (string), score, vertex, cycle_share,
//    earliest_ms and focal_arrows;
//  - "loops_t<t>.vtp": every loop as a closed polyline through its nodes (point data node and
//    phase), with the cell data amount, variance, intervar, length, rank (0 where the loop is no
//    ranked source) and cycle (ms, NaN where not known);
//  - "focal_t<t>.vtp": every focal arrow of the focal file as a line from the focal point to its
//    partner (cell data focal_point and partner_point).
// The findings (the loops, the ranked sources, and what report.html shows) are those of
// ROOT/output/summary.json (interop/runSummaryReader.h). A folder of an earlier version (no
// summary, or one of schema 1) is exported with a warning from its result files: the loop file,
// the focal file and the sources file; so is a time the summary does not hold and, without a run
// record, a time whose loops the summary counts otherwise than the loop file. There the nodes'
// coordinates come from ROOT/output/LAT_p<n>.txt: the reduced map of a single map, the copy of the
// point file of a time series (ROOT/input/LAT_p<n>.txt when the copy is missing), as do the
// partners of the focal arrows. A time series keeps no per-window activation map or speed on the
// mesh: there the activation time is the front file's, and the speed is NaN. A time series
// exported whole also gets "results.pvd", the collection that plays its windows as time steps.
//
// An export is one unit: ROOT/output/vtk/, ROOT/output/report.html and its record
// ROOT/output/export.json, which names the run it is of (the run record's program, version,
// start and end; null without a run record), the times exported and every file with its bytes
// and lines. The VTK files are written into a new folder beside output/vtk/ and swapped in for
// the earlier one only when all are complete; the report follows and the record comes last, so
// an export stopped on its way leaves the earlier export whole or one without a record. Each
// export replaces the one before it whole and says so when that was of another run or had no
// record; without --html an earlier report.html stays only when the earlier record lists it,
// unchanged, as of the same run, and is removed otherwise. What an export or a run stopped
// before its end left (temporary files and folders) is removed first, under the lock.
//
// "points_t<t>.vtp" holds the measured points of an imported case with the system's names and
// LATs from ROOT/input/import.json, only when that record describes the map the run analysed
// (the run record's --latfile, else the map it names): the same map name, as many points, and
// each at the map point's coordinates as written, with the map's LAT minus the record's offset.
// Otherwise a warning names both files and what disagrees, and the file is left out: the rest of
// the export does not depend on it, and another map's names must not label these points.

struct ExportSettings {
    std::string root;
    // One analysed time only; all of them when empty.
    std::optional<int> time;
    // Also ROOT/output/report.html, the results of the same times in 3-D in a browser
    // (interop/htmlReport.h).
    bool html = false;
};

// The export holds the lock of ROOT/output (output/folderLock.h) from start to end, and reads the
// result files that interop/runOutput.h takes: those of the run its record names, each checked
// against the record, or without a record every result file of the folder, whose mesh file must
// then have a point for every row of the speed file (or, in a time series without one, for every
// point of its input mesh).
//
// Writes the files and returns one line per file written. A folder in use by a run, a record of a
// run that did not complete, a result file that differs from its record, and a missing or
// inconsistent output folder stop with a RunError naming the folder or the file and the line (data
// exit status); a time that was not analysed with the usage exit status.
std::vector<std::string> exportResults(const ExportSettings& settings, const Log& log);
