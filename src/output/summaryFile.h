#pragma once

#include "maps/fieldsStage.h"
#include "output/runContext.h"

#include <nlohmann/json.hpp>

// "summary.json" in ROOT/output/: the findings of a run in one document for other programs.
// Schema 1 holds
//   "schema": 1,
//   "top_source": the first ranked source (as in sources_t<t>.csv), or null,
//   "sources": every ranked source, best first,
//   "fields": how the fields were made: "time" (the analysed time), "surface" ("triangles" or
//             "nearest-neighbour graph"), "vertices", "triangles", "measured_points",
//             "used_points", "outliers", "times" ("plain" or "periodic"), "cycle_length_ms",
//             "cut_edges", "velocity_method" (the method of fields_t<t>.csv).
// Numbers are the shortest decimals that read back as the same float; null where there is no
// value. Later schemas add keys; readers ignore keys they do not know.
nlohmann::ordered_json summaryOf(int t, const FieldsResult& fields);

void writeSummaryFile(const RunContext& run, const nlohmann::ordered_json& summary);
