#pragma once

#include "maps/fieldsStage.h"
#include "output/runContext.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The fields stage's part of "summary.json" (output/runSummary.h):
//   "top_source": the first ranked source (as in sources_t<t>.csv), or null,
//   "sources": every ranked source, best first, with "loop" (the index of the loop of the search
//              that the circuit is, or null) and "path" (a circuit's path as [x, y, z] places),
//   "answer": the top source in words (answerOf),
//   "fields": how the fields were made: "time" (the analysed time), "surface" ("triangles" or
//             "nearest-neighbour graph"), "vertices", "triangles", "measured_points",
//             "used_points", "outliers", "times" ("plain" or "periodic"), "cycle_length_ms",
//             "cut_edges", "velocity_method" (the method of fields_t<t>.csv).
// Numbers with the digits of the CSV files; null where there is no value.
// `latOffset` is what the import added to the LATs, for the mapping system's time of the answer.
nlohmann::ordered_json summaryOf(int t, const FieldsResult& fields,
                                 std::optional<double> latOffset);

// The answer in words: "Focal source at (x, y, z) mm, earliest T ms (1 of N ranked sources)",
// with ", T' ms on the mapping system" after the earliest time of an imported map,
// "Reentrant circuit around (x, y, z) mm, cycle C ms (1 of N ranked sources)", or
// "No focal source or reentrant circuit found". Coordinates to 0.1 mm, times to 1 ms.
std::string answerOf(const FieldsResult& fields, std::optional<double> latOffset);
