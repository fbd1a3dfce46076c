#pragma once

#include "settings/options.h"
#include "settings/parameters.h"

// Analyses one activation map whose rhythm repeats with the cycle length `o.period`.
void processReg(Options& o, Parameters& p);
