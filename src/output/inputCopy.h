#pragma once

#include "output/runContext.h"

#include <optional>
#include <string>
#include <string_view>

// Copies ROOT/input/<from> to ROOT/output/<to> line by line (a carriage return before a line
// feed is dropped, every line ends with a line feed). When the input cannot be opened nothing is
// written and the system's reason is returned, for the caller to log as the copy matters.
std::optional<std::string> copyInputFile(const RunContext& run, std::string_view from,
                                         std::string_view to);
