#pragma once

#include "util/options.h"
#include "util/parameters.h"

// Analyses one activation map whose rhythm repeats with the cycle length `o.period`.
void processReg(Options& o, Parameters& p);
