#include "settings/commandLine.h"

#include "core/version.h"

#include <args.hxx>
#include <string>
#include <vector>

ParseOutcome parseCommandLine(int argc, const char* const* argv, Options& o, std::ostream& out,
                              std::ostream& err) {
    // The declaration order fixes the order of the help page.
    args::ArgumentParser parser("KAVRO command line parameter options", "");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::ValueFlag<int> aop(parser, "aop", "Amount of points", {'a', "aop"});
    args::ValueFlag<std::string> latfile(parser, "latfile", "LAT file", {'l', "latfile"});
    args::ValueFlag<std::string> root(parser, "root", "Root folder", {'r', "root"});
    args::ValueFlag<int> mode(parser, "mode", "Mapping system: 0 none, 1 CARTO, 2 RHYTHMIA",
                              {'m', "mode"});
    args::ValueFlag<int> front(parser, "front", "Calculate front", {'f', "front"});
    args::ValueFlag<int> period(parser, "period", "Cycle length", {'p', "period"});
    args::ValueFlag<float> silenttime(parser, "silentTime", "Silent time", {'t', "silenttime"});
    args::ValueFlag<float> shift(parser, "shift", "Shift", {'s', "shift"});
    args::ValueFlag<int> start(parser, "start", "Start of the time interval", {"start"});
    args::ValueFlag<int> end(parser, "end", "End of the time interval", {"end"});
    args::ValueFlag<int> step(parser, "step", "Stepsize of the time interval", {"step"});
    args::ValueFlag<int> minarrows(parser, "minarrows", "Minimal amount of arrows in a loop",
                                   {"minarrows"});
    args::ValueFlag<float> variance(parser, "variance", "maximal allowed variance in loop",
                                    {"variance"});
    args::ValueFlag<float> intervar(parser, "intervar", "maximal allowed intervariability",
                                    {"intervar"});
    args::ValueFlag<float> distance(parser, "distance", "maximal distancebetween nodes",
                                    {"distance"});
    args::ValueFlag<int> focalth(parser, "focalth", "focal threshhold", {"focalth"});
    args::ValueFlag<float> cvmin(parser, "cvmin", "minimal conduction velocity", {"cvmin"});
    args::ValueFlag<float> cvmax(parser, "cvmax", "maximal conduction velocity", {"cvmax"});
    args::ValueFlag<int> jump(parser, "jump", "Time jump between 2 graphs", {"jump"});
    args::ValueFlag<float> coresep(parser, "coresep",
                                   "Distance for loops to be considered the same", {"coresep"});
    args::ValueFlag<int> graph(parser, "graph", "Graph", {"graph"});
    args::ValueFlag<int> quick(parser, "quick", "Single calculation for regular data", {"quick"});
    args::ValueFlag<int> focal(parser, "focal", "Calculcate focal sources", {"focal"});
    args::ValueFlag<int> maxMemory(
        parser, "MB", "Memory the run may use in MB (default: what the machine has available)",
        {"max-memory"});
    args::ValueFlag<int> threads(parser, "N",
                                 "Threads the run may use (default: the machine's cores; the "
                                 "results are the same for any number)",
                                 {"threads"});
    args::ValueFlag<int> fields(parser, "fields",
                                "Activation time, velocity and divergence on the mesh and the "
                                "ranked sources (single map: default 1, 0 = off; time series: "
                                "only with 1)",
                                {"fields"});
    args::ValueFlag<double> fieldsSmooth(
        parser, "weight", "Smoothness weight of the mesh activation times (default 256)",
        {"fields-smooth"});
    args::ValueFlag<double> fieldsCut(parser, "ms",
                                      "Time difference that cuts a mesh edge as a line of block "
                                      "(default 50)",
                                      {"fields-cut"});
    args::ValueFlag<std::string> fieldsCv(
        parser, "method", "Velocity shown on the mesh: mesh or fit (default mesh)", {"fields-cv"});
    args::ValueFlag<double> cvRadius(parser, "mm", "Radius of the local velocity fits (default 10)",
                                     {"cv-radius"});
    args::ValueFlag<double> cvMaxSpeed(
        parser, "mm/ms", "Fastest velocity reported; faster ones are none (default 4)",
        {"cv-max-speed"});
    args::ValueFlag<double> cvAngle(
        parser, "degrees", "Triangulation: smallest angle at the earliest point (default 30)",
        {"cv-angle"});
    args::ValueFlag<double> cvEdgeMin(parser, "mm", "Triangulation: shortest edge (default 1.5)",
                                      {"cv-edge-min"});
    args::ValueFlag<double> cvEdgeMax(parser, "mm", "Triangulation: longest edge (default 10)",
                                      {"cv-edge-max"});
    args::ValueFlag<double> cvDt(parser, "ms",
                                 "Triangulation: smallest time difference (default 2)", {"cv-dt"});
    args::Flag version(parser, "version", "Print the version and exit", {"version"});

    try {
        parser.ParseCLI(argc, argv);
    } catch (const args::Help&) {
        out << parser;
        out.flush();
        return ParseOutcome::Help;
    } catch (const args::Error& e) {
        err << e.what() << std::endl;
        err << parser;
        err.flush();
        return ParseOutcome::Error;
    }

    // Every option that is given replaces its field; the others keep their initial values.
    const auto take = [&o](auto& flag, auto& field, const char* name) {
        if (flag) {
            field = args::get(flag);
            o.given.emplace_back(name);
        }
    };
    const auto takeSwitch = [&o](args::ValueFlag<int>& flag, bool& field, const char* name) {
        if (flag) {
            field = args::get(flag) != 0;
            o.given.emplace_back(name);
        }
    };
    take(aop, o.pointCount, "aop");
    take(latfile, o.latFile, "latfile");
    take(root, o.root, "root");
    take(mode, o.mappingSystem, "mode");
    takeSwitch(front, o.front, "front");
    take(period, o.period, "period");
    take(silenttime, o.silentTime, "silenttime");
    take(shift, o.shift, "shift");
    take(start, o.start, "start");
    take(end, o.end, "end");
    take(step, o.step, "step");
    take(minarrows, o.minArrows, "minarrows");
    take(variance, o.variance, "variance");
    take(intervar, o.intervar, "intervar");
    take(distance, o.distance, "distance");
    take(focalth, o.focalThreshold, "focalth");
    take(cvmin, o.cvmin, "cvmin");
    take(cvmax, o.cvmax, "cvmax");
    take(jump, o.jump, "jump");
    take(coresep, o.coreSep, "coresep");
    takeSwitch(graph, o.graph, "graph");
    takeSwitch(quick, o.quick, "quick");
    takeSwitch(focal, o.focal, "focal");
    take(maxMemory, o.maxMemoryMB, "max-memory");
    take(threads, o.threads, "threads");
    takeSwitch(fields, o.fields, "fields");
    FieldSettings& f = o.fieldSettings;
    take(fieldsSmooth, f.smoothness, "fields-smooth");
    take(fieldsCut, f.cutMs, "fields-cut");
    take(cvRadius, f.fitRadius, "cv-radius");
    take(cvMaxSpeed, f.maxSpeed, "cv-max-speed");
    take(cvAngle, f.triangleMinAngleDeg, "cv-angle");
    take(cvEdgeMin, f.triangleMinEdge, "cv-edge-min");
    take(cvEdgeMax, f.triangleMaxEdge, "cv-edge-max");
    take(cvDt, f.triangleMinDt, "cv-dt");
    if (fieldsCv) {
        const std::string method = args::get(fieldsCv);
        if (method != "fit" && method != "mesh") {
            err << "Option --fields-cv: '" << method << "' is neither fit nor mesh" << std::endl;
            err << parser;
            err.flush();
            return ParseOutcome::Error;
        }
        f.meshVelocity = method == "fit" ? MeshVelocity::fit : MeshVelocity::mesh;
        o.given.emplace_back("fields-cv");
    }
    if (version) {
        out << "kavro-engine " << projectVersion << "\n";
        out.flush();
        return ParseOutcome::Version;
    }
    return ParseOutcome::Run;
}
