#pragma once

#include "core/arrays.h"
#include "front/meshFields.h"
#include "input/points.h"
#include "output/runContext.h"

#include <span>
#include <string_view>

// The display files in ROOT/output/: what the front end draws on the mesh. Each file is built
// whole and put in place at once (OutputFile); numbers in the engine's format
// (core/numberFormat.h), a line feed after every line. `mesh` is #V by 3, the mesh the fields
// lie on; n in a name is the point count of the analysis (the reduced map of a single map, the
// measured points of a time series), t the analysed time.

// "scar_p<n>.csv": "x,y,z,black" for every mesh point whose time is not a number.
void writeScarFile(const RunContext& run, int n, const Array2D<float>& mesh,
                   std::span<const float> meshTimes);
// "LAT_p<n>.txt", n = points.count(): the points in the single-map input layout
// "i : x y z lat".
void writePointFile(const RunContext& run, const MapPoints& points);
// "LAT_mesh_p<n>.txt": "i : x y z lat -1000.0 speed" per mesh point.
void writeMeshFile(const RunContext& run, int n, const Array2D<float>& mesh,
                   const MeshFields& fields);
// "<field>_t<t>_p<n>.csv" (the front and the loop band): the header
// "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed", then per mesh point with a positive time and a
// direction of length in (0, 1000): time, length, x, y, z and the unit direction (eight values
// under nine names).
void writeFieldFile(const RunContext& run, std::string_view field, int t, int n,
                    const Array2D<float>& mesh, const MeshFields& fields);
// "roc_t<t>_p<n>.txt": "x,y,z,white" for every ROC key.
void writeRocFile(const RunContext& run, int t, int n, const Array2D<float>& mesh,
                  const MeshFields& fields);
// "speed_t<t>_p<n>.csv": the header "speed,x,y,z", then every mesh point.
void writeSpeedFile(const RunContext& run, int t, int n, const Array2D<float>& mesh,
                    const MeshFields& fields);
