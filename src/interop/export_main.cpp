// kavro-export: writes the results of a finished run as VTK PolyData files under
// ROOT/output/vtk/ for ParaView, 3D Slicer and PyVista.
//
//   kavro-export ROOT [--time T] [--html]

#include "interop/exporter.h"
#include "interop/toolMain.h"

#include <args.hxx>
#include <iostream>

int main(int argc, char** argv) {
    args::ArgumentParser parser(
        "Writes the results in ROOT/output as VTK PolyData files (.vtp) under ROOT/output/vtk",
        "Per analysed time t: mesh_t<t>.vtp (the mesh and its fields), loops_t<t>.vtp and "
        "focal_t<t>.vtp; a time series also gets results.pvd, which plays its windows as time "
        "steps. Each export replaces the one before it whole and records the run it is of in "
        "ROOT/output/export.json.");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::Positional<std::string> root(parser, "root", "Case folder of a finished run",
                                       args::Options::Required);
    args::ValueFlag<int> time(parser, "time", "Export this analysed time (window start) only",
                              {"time"});
    args::Flag html(parser, "html",
                    "Also write ROOT/output/report.html: the results in 3-D in a browser, one "
                    "file that needs no network",
                    {"html"});
    return runToolMain(parser, argc, argv, "kavro-export", "Export", [&](const Log& log) {
        ExportSettings settings;
        settings.root = args::get(root);
        if (time) {
            settings.time = args::get(time);
        }
        settings.html = html;
        for (const std::string& line : exportResults(settings, log)) {
            std::cout << line << "\n";
        }
    });
}
