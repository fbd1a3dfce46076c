#pragma once

#include "settings/options.h"
#include "settings/parameters.h"

// Analyses a series of activation times per point, one time window after the other.
void processIrr(Options& o, Parameters& p);
