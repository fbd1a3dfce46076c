#pragma once

#include "core/arrays.h"
#include "detect/focalArrows.h"
#include "detect/loop.h"
#include "output/runContext.h"

#include <span>
#include <string>

// The result files of an analysed time t in ROOT/output/: the loops and the focal sources. Each
// file is built whole and put in place at once (OutputFile); numbers in the engine's format
// (core/numberFormat.h), a line feed after every line, no header.

// The loop line: core x, y, z, amount, variance, intervar, length, then node and phase of every
// node in path order, separated by ","; no line end.
std::string loopLine(const Loop& loop);

// "result_loops_t<t>.csv": the loop line of every loop up to the first empty record, at most
// 100 lines.
void writeResultLoops(const RunContext& run, int t, std::span<const Loop> loops);

// "result_focal_t<t>.csv": per arrow (key -> partner) among the first `count` points of
// `points` (#P by 3, the points the loop and focal searches ran on), in row then column order:
// "x,y,z,1,0,0,0,key,0,partner,0".
void writeResultFocal(const RunContext& run, int t, const Array2D<float>& points, int count,
                      const FocalArrows& focals);
