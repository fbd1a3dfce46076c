#pragma once

#include "output/runContext.h"

#include <optional>

// The offset (ms) that kavro-import added to every LAT of the case, from its record
// input/import.json: the mapping system shows a time t of the analysis as t minus the offset.
// None when the map was not imported; a record that cannot be read gives a warning and none.
std::optional<double> importedLatOffset(const RunContext& run);
