// kavro-import: turns a clinical mapping system's export into a case folder of the engine and
// prints the engine command line that analyses it.
//
//   kavro-import --mesh FILE.mesh --points POINTS.csv --out ROOT [--name NAME]
//                [--lat-offset MS|auto]

#include "interop/importer.h"
#include "interop/toolMain.h"

#include <args.hxx>
#include <iostream>

int main(int argc, char** argv) {
    args::ArgumentParser parser(
        "Turns a CARTO 3 export (triangulated .mesh and points table) into a KAVRO case folder",
        "The map goes to ROOT/input/NAME, the mesh to ROOT/input/LAT_mesh_pN.txt (N the number "
        "of map points) and the visible triangles to ROOT/input/mesh_triangles.txt.");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::ValueFlag<std::string> mesh(parser, "mesh", "CARTO triangulated mesh file (.mesh)",
                                      {"mesh"}, args::Options::Required);
    args::ValueFlag<std::string> points(parser, "points",
                                        "Points table (CSV with the columns X, Y, Z and LAT)",
                                        {"points"}, args::Options::Required);
    args::ValueFlag<std::string> out(parser, "root", "Case folder to create or update", {"out"},
                                     args::Options::Required);
    args::ValueFlag<std::string> name(parser, "name", "Name of the map file (default map.txt)",
                                      {"name"});
    args::ValueFlag<std::string> latOffset(
        parser, "ms", "Milliseconds added to every LAT, or auto to move the earliest LAT to 0",
        {"lat-offset"});
    return runToolMain(parser, argc, argv, "kavro-import", "Import", [&](const Log& log) {
        ImportSettings settings;
        settings.meshFile = args::get(mesh);
        settings.pointsFile = args::get(points);
        settings.root = args::get(out);
        if (name) {
            settings.name = args::get(name);
        }
        if (latOffset) {
            settings.latOffset = parseLatOffset(args::get(latOffset));
        }
        const ImportSummary summary = importCase(settings, log);
        for (const std::string& line : summaryLines(summary)) {
            std::cout << line << "\n";
        }
        // The command stays the last line, for scripts that take it from there.
        for (const std::string& line : cycleLengthHint(summary)) {
            std::cout << line << "\n";
        }
        std::cout << "Analyse the case (put the cycle length in ms in place of CYCLE_LENGTH):\n"
                  << "  " << engineCommand(settings, summary) << " --period CYCLE_LENGTH\n";
    });
}
