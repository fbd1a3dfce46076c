#pragma once

#include "graph/graph.h"
#include "output/runContext.h"

// The graph files of an analysed time t in ROOT/output/, written whole (OutputFile):
//  - "graph_t<t>_adj_list.txt": per node i of `activation`, "i :" followed by " j" for every
//    edge i -> j (any weight, targets ascending);
//  - "node_coords_t<t>.txt": per node i of `neighbours`, "i : x y z" (an empty file for a graph
//    without coordinates).
void writeGraphFiles(const RunContext& run, int t, const Graph& activation,
                     const Graph& neighbours);
