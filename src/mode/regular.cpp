#include "mode/regular.h"

#include "logging/logging.h"

void processReg(Options& /*o*/, Parameters& /*p*/) {
    INFO("Processing...");
    WARNING("The single-map pipeline is not built yet: no analysis runs and no file is written");
}
