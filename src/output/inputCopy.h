#pragma once

#include "output/runContext.h"

#include <string_view>

// Copies ROOT/input/<name> to ROOT/output/<name> line by line (a carriage return before a line
// feed is dropped, every line ends with a line feed). An input that cannot be opened is logged
// as "Unable to open file: <path>" and nothing is written.
void copyInputFile(const RunContext& run, std::string_view name);
