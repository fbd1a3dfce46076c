#pragma once

#include "maps/fieldsStage.h"
#include "output/runContext.h"

#include <nlohmann/json.hpp>

// The fields stage's part of "summary.json" (output/runSummary.h):
//   "top_source": the first ranked source (as in sources_t<t>.csv), or null,
//   "sources": every ranked source, best first,
//   "fields": how the fields were made: "time" (the analysed time), "surface" ("triangles" or
//             "nearest-neighbour graph"), "vertices", "triangles", "measured_points",
//             "used_points", "outliers", "times" ("plain" or "periodic"), "cycle_length_ms",
//             "cut_edges", "velocity_method" (the method of fields_t<t>.csv).
// Numbers with the digits of the CSV files; null where there is no value.
nlohmann::ordered_json summaryOf(int t, const FieldsResult& fields);
