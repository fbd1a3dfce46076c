#include "mode/irregular.h"

#include "logging/logging.h"

void processIrr(Options& /*o*/, Parameters& /*p*/) {
    INFO("Processing Irregular...");
    WARNING("The time-series pipeline is not built yet: no analysis runs and no file is written");
}
