#include "settings/options.h"

#include <algorithm>
#include <sstream>

bool Options::wasGiven(std::string_view name) const {
    return std::find(given.begin(), given.end(), name) != given.end();
}

std::string settingsTable(const Options& o) {
    std::ostringstream out;
    out << "\nOptions set to\n"
        << "----------------------------------------\n"
        << "Mode         : " << o.mappingSystem << "\n"
        << "Cycle length : " << o.period << "\n"
        << "Root         : " << o.root << "\n"
        << "LAT file     : " << o.latFile << "\n"
        << "---Calculating--------------------------\n"
        << "Front        : " << o.front << "\n"
        << "Graph        : " << o.graph << "\n"
        << "Quick reg    : " << o.quick << "\n"
        << "Focal        : " << o.focal << "\n"
        << "----------------------------------------\n"
        << "distance     : " << o.distance << "\n"
        << "cvmin        : " << o.cvmin << "\n"
        << "cvmax        : " << o.cvmax << "\n"
        << "coresep      : " << o.coreSep << "\n"
        << "variance     : " << o.variance << "\n"
        << "intervar     : " << o.intervar << "\n"
        << "minarrows    : " << o.minArrows << "\n"
        << "----------------------------------------\n\n";
    return out.str();
}
