#pragma once

#include "measures.h"

#include <string>
#include <vector>

namespace validate {

// `value` with `decimals` decimals, "n/a" when not finite.
std::string formatted(double value, int decimals);

// The accuracy table of the README, one row per pattern (in name order) and one for all.
void printTable(const std::vector<CaseResult>& results, bool engine);

// The robustness table: one row per scenario (in the order of `order`) and one for the
// scenarios in `newScenarios` together.
void printRobustness(const std::vector<Robustness>& results, const std::vector<std::string>& order,
                     const std::vector<std::string>& newScenarios, double margin);

// One line per case with every robustness measure.
void writeCsv(const std::vector<Robustness>& results, const std::string& path);

} // namespace validate
