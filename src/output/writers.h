#pragma once

#include "detect/focalArrows.h"
#include "detect/loop.h"
#include "front/basefront.h"
#include "front/wavefront.h"
#include "graph/graph.h"
#include "settings/options.h"

#include <span>
#include <string>

// Writers of the engine's output files under root + "/output/". Each call builds its whole
// file and puts it in place at once (IO/outputFile.h): an existing file of the same name is
// replaced only by a complete new one; a file that cannot be written is logged as "Unable to
// write file: <path>" and counted, and the run goes on. Numbers are written with formatNumber
// (IO/numberFormat.h), each line ends with a line feed, there are no headers unless a file says
// so. The writers share no state, so calls on different files may run at once; the speed and
// mesh files, whose names carry no window start, are each written under a lock of their own.

// --- Result files -----------------------------------------------------------------------------

// "result_loops_t" + t + ".csv": the loop line of every loop up to the first empty record, at
// most 100 lines.
void writeResultLoops(const std::string& folder, int t, std::span<const Loop> loops);
// "result_focal_t" + t + ".csv": one focal line per arrow (key, o) of the reduced point set, in
// row then column order; then logs "end of focal".
void writeResultFocal(const std::string& folder, int t, const Basefront& front,
                      const FocalArrows& focals);
// The same over the nodes of a graph (time series); logs nothing.
void writeResultFocal(const std::string& folder, int t, const Graph& nodes,
                      const FocalArrows& focals);

// --- Display files ----------------------------------------------------------------------------

// "scar_p" + aop + ".csv": "x,y,z,black" for every mesh point without activation time.
void writeScarFile(const std::string& folder, int aop, const Basefront& front);
// "LAT_p" + aopReduced + ".txt": the reduced map in the single-map input layout.
void writeLatFile(const std::string& folder, const Basefront& front);
// "LAT_mesh_p" + front aop + ".txt": "i : x y z lat -1000.0 speed" per mesh point.
void writeMeshFile(const std::string& folder, const Wavefront& front);
// filename + "_t" + time + "_p" + aop + ".csv": the header
// "color,scalar,x,y,z,x_dir,y_dir,z_dir,speed", then per mesh point with a positive time and a
// direction of length in (0, 1000): time, length, x, y, z and the unit direction.
void writeFront(const std::string& folder, const std::string& filename, int time, int aop,
                const Wavefront& front);
void writeFront(const std::string& filename, const Wavefront& front, const Options& o);
void writeFront(const std::string& filename, const Wavefront& front, const Options& o, int time);
// "roc_t" + time + "_p" + aop + ".txt": "x,y,z,white" for every ROC key.
void writeROC(const std::string& folder, int time, int aop, const Wavefront& front);
// "speed_t" + o.time + "_p" + o.aop + ".csv": the header "speed,x,y,z", then every mesh point.
void writeSpeed(const Wavefront& front, const Options& o);

// --- Graph files ------------------------------------------------------------------------------

// "graph_t" + time + "_adj_list.txt": per node i, "i :" followed by " j" for every edge i -> j
// (any weight, targets ascending).
void writeAdjacency(const std::string& root, const Graph& wgFinal, int time);
// "node_coords_t" + time + ".txt": per node i, "i : x y z". A graph without coordinates gives an
// empty file.
void writeNodeCoords(const std::string& root, const Graph& nb, int time);
// writeAdjacency of `wgFinal`, then writeNodeCoords of `nb`, both for `time`.
void writeGraph(const std::string& root, const Graph& wgFinal, const Graph& nb, int time);

// --- Input copies -----------------------------------------------------------------------------

// Copies root + "/input/" + filename to root + "/output/" + filename line by line (a carriage
// return before a line feed is dropped, every line ends with a line feed). An input that cannot
// be opened is logged as "Unable to open file: <path>" and nothing is written.
void copyFile(const std::string& root, const std::string& filename);
