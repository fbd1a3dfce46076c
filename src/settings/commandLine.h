#pragma once

#include "settings/options.h"

#include <ostream>

enum class ParseOutcome {
    Run,     // options filled, the run goes on
    Help,    // the help page was printed to `out`
    Version, // the version was printed to `out`
    Error,   // the parser's message and the help page were printed to `err`
};

// Parses the engine's command line into `o`: every option that is given replaces its field, the
// others keep their initial values. An option given twice keeps its last value.
ParseOutcome parseCommandLine(int argc, const char* const* argv, Options& o, std::ostream& out,
                              std::ostream& err);
