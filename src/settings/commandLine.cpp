#include "settings/commandLine.h"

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

    if (aop) {
        o.setDefaultAop(args::get(aop));
    }
    if (latfile) {
        o.setLatFile(args::get(latfile));
    }
    if (root) {
        o.setRoot(args::get(root));
    }
    if (mode) {
        o.setMode(args::get(mode));
    }
    if (front) {
        o.setFront(args::get(front));
    }
    if (period) {
        o.setPeriod(args::get(period));
    }
    if (silenttime) {
        o.setSilentTime(args::get(silenttime));
    }
    if (shift) {
        o.setShift(args::get(shift));
    }
    if (start) {
        o.setStartTime(args::get(start));
    }
    if (end) {
        o.setEndTime(args::get(end));
    }
    if (step) {
        o.setStepTime(args::get(step));
    }
    if (minarrows) {
        o.setMinArrows(args::get(minarrows));
    }
    if (variance) {
        o.setVariance(args::get(variance));
    }
    if (intervar) {
        o.setIntervar(args::get(intervar));
    }
    if (distance) {
        o.setMaxDistance(args::get(distance));
    }
    if (focalth) {
        o.setfocalThreshold(args::get(focalth));
    }
    if (cvmin) {
        o.setCvmin(args::get(cvmin));
    }
    if (cvmax) {
        o.setCvmax(args::get(cvmax));
    }
    if (jump) {
        o.setJump(args::get(jump));
    }
    if (coresep) {
        o.setCoreSep(args::get(coresep));
    }
    if (graph) {
        o.setGraph(args::get(graph));
    }
    if (quick) {
        o.setQuick(args::get(quick));
    }
    if (focal) {
        o.setFocal(args::get(focal));
    }
    return ParseOutcome::Run;
}
