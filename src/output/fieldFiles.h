#pragma once

#include "maps/fieldsStage.h"
#include "output/runContext.h"

// The files of the fields stage for the analysed time t in ROOT/output/, each with a header row,
// built whole and put in place at once (OutputFile); numbers in the engine's format
// (core/numberFormat.h), "nan" where there is no value, a line feed after every line.
//
// "fields_t<t>.csv": per mesh vertex
//   vertex,x,y,z,lat_ms,distance_mm,speed_mm_per_ms,dir_x,dir_y,dir_z,divergence
// lat_ms the interpolated activation time, distance_mm the distance to the nearest measured
// point of the solve, speed and unit direction of the velocity method shown (summary.json
// names it), divergence of that direction in 1/mm.
void writeFieldsFile(const RunContext& run, int t, const FieldsResult& fields);

// "cv_points_t<t>.csv": per measured point that entered the solve, one row per method
// ("triangulation", then "quadric"):
//   point,x,y,z,method,speed_mm_per_ms,dir_x,dir_y,dir_z
// point the line of the map file counted from 0, x, y, z as measured.
void writeVelocityPointsFile(const RunContext& run, int t, const FieldsResult& fields);

// "sources_t<t>.csv": per ranked source, best first:
//   rank,kind,x,y,z,vertex,score,cycle_share,earliest_ms,focal_arrows
// kind "focal" or "circuit" (see maps/sourceRanking.h for the score and the shares).
void writeSourcesFile(const RunContext& run, int t, const FieldsResult& fields);

// The console line of the program's answer: "Top source: focal at (x, y, z) mm, vertex v,
// score s" (or circuit), or "Top source: none" when nothing was found.
std::string topSourceLine(const FieldsResult& fields);
