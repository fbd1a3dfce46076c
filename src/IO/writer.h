#pragma once

#include "graph/graph.h"

#include <string>

// Writers of the engine's output files under root + "/output/". Each call creates (or empties)
// its file, writes all of it and closes it; the output folder must exist. A file that cannot be
// created is not reported: nothing is written and the run goes on. Numbers are written with
// formatNumber (IO/numberFormat.h), one line end per line. The writers share no state and may
// run from several threads at once on different files.

// --- Graph files ------------------------------------------------------------------------------

// root + "/output/graph_t" + time + "_adj_list.txt": per node i, "i :" followed by " j" for every
// edge i -> j (any weight, targets ascending).
void writeAdjacency(const std::string& root, const Graph& wgFinal, int time);
// root + "/output/node_coords_t" + time + ".txt": per node i, "i : x y z". A graph without
// coordinates gives an empty file.
void writeNodeCoords(const std::string& root, const Graph& nb, int time);
// writeAdjacency of `wgFinal`, then writeNodeCoords of `nb`, both for `time`.
void writeGraph(const std::string& root, const Graph& wgFinal, const Graph& nb, int time);
