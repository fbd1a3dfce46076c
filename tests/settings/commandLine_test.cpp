#include "core/version.h"
#include "settings/commandLine.h"
#include "support/testSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::readFile;
using testing_support::runEngine;

struct Parsed {
    ParseOutcome outcome;
    Options options;
    std::string out;
    std::string err;
};

Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "kavro-engine");
    std::vector<const char*> argv;
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    Parsed parsed{ParseOutcome::Error, Options{}, "", ""};
    std::ostringstream out;
    std::ostringstream err;
    parsed.outcome =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

std::string helpPage(const std::string& program) {
    std::string page = readFile(testing_support::dataPath("help.txt"));
    const std::string marker = "PROGRAM";
    page.replace(page.find(marker), marker.size(), program);
    return page;
}

TEST(CommandLine, optionsNotGivenKeepTheirInitialValues) {
    const Parsed parsed = parse({});
    ASSERT_EQ(parsed.outcome, ParseOutcome::Run);
    const Options& o = parsed.options;
    EXPECT_EQ(o.mappingSystem, 0);
    EXPECT_EQ(o.period, -1);
    EXPECT_EQ(o.root, "");
    EXPECT_EQ(o.start, 0);
    EXPECT_EQ(o.end, 0);
    EXPECT_EQ(o.step, 0);
    EXPECT_EQ(o.jump, 40);
    EXPECT_EQ(o.distance, 10.0f);
    EXPECT_EQ(o.cvmin, 0.2f);
    EXPECT_EQ(o.cvmax, 2.0f);
    EXPECT_EQ(o.minArrows, 6);
    EXPECT_EQ(o.variance, 0.3f);
    EXPECT_EQ(o.intervar, 0.3f);
    EXPECT_EQ(o.focalThreshold, 25);
    EXPECT_EQ(o.coreSep, 10.0f);
    EXPECT_EQ(o.shift, 0.0f);
    EXPECT_EQ(o.silentTime, 0.0f);
    EXPECT_FALSE(o.front);
    EXPECT_FALSE(o.graph);
    EXPECT_FALSE(o.quick);
    EXPECT_TRUE(o.focal);
}

TEST(CommandLine, everyOptionFormSetsItsField) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const Options&)> holds;
    };
    const std::vector<Case> cases = {
        {{"-a500"}, [](const Options& o) { return o.pointCount == 500; }},
        {{"--max-memory", "2048"}, [](const Options& o) { return o.maxMemoryMB == 2048; }},
        {{"-a", "500"}, [](const Options& o) { return o.pointCount == 500; }},
        {{"--aop=500"}, [](const Options& o) { return o.pointCount == 500; }},
        {{"--aop", "500"}, [](const Options& o) { return o.pointCount == 500; }},
        {{"--aop", "5", "--aop", "7"}, [](const Options& o) { return o.pointCount == 7; }},
        {{"--shift", "-5"}, [](const Options& o) { return o.shift == -5.0f; }},
        {{"-s", "-2.5e1"}, [](const Options& o) { return o.shift == -25.0f; }},
        {{"--coresep", "2.5"}, [](const Options& o) { return o.coreSep == 2.5f; }},
        {{"--period", "0"}, [](const Options& o) { return o.period == 0; }},
        {{"-p250"}, [](const Options& o) { return o.period == 250; }},
        {{"--latfile", "map file.txt"},
         [](const Options& o) { return o.latFile == "map file.txt"; }},
        {{"-r", "/data/case 1"}, [](const Options& o) { return o.root == "/data/case 1"; }},
        {{"-m", "2"}, [](const Options& o) { return o.mappingSystem == 2; }},
        {{"-t", "3"}, [](const Options& o) { return o.silentTime == 3.0f; }},
        {{"--start", "-100", "--end", "900", "--step", "10"},
         [](const Options& o) { return o.start == -100 && o.end == 900 && o.step == 10; }},
        {{"--minarrows", "4"}, [](const Options& o) { return o.minArrows == 4; }},
        {{"--variance", "0.1"}, [](const Options& o) { return o.variance == 0.1f; }},
        {{"--intervar", "0.2"}, [](const Options& o) { return o.intervar == 0.2f; }},
        {{"--distance", "12"}, [](const Options& o) { return o.distance == 12.0f; }},
        {{"--focalth", "10"}, [](const Options& o) { return o.focalThreshold == 10; }},
        {{"--cvmin", "0.1", "--cvmax", "3"},
         [](const Options& o) { return o.cvmin == 0.1f && o.cvmax == 3.0f; }},
        {{"--jump", "60"}, [](const Options& o) { return o.jump == 60; }},
        {{"--front", "2"}, [](const Options& o) { return o.front; }},
        {{"-f", "0"}, [](const Options& o) { return !o.front; }},
        {{"--graph", "-1"}, [](const Options& o) { return o.graph; }},
        {{"--quick", "7"}, [](const Options& o) { return o.quick; }},
        {{"--focal", "0"}, [](const Options& o) { return !o.focal; }},
        {{"--focal", "3"}, [](const Options& o) { return o.focal; }},
        {{"--aop", " 12 "}, [](const Options& o) { return o.pointCount == 12; }},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const Parsed parsed = parse(c.args);
        ASSERT_EQ(parsed.outcome, ParseOutcome::Run) << parsed.err;
        EXPECT_TRUE(c.holds(parsed.options));
        EXPECT_EQ(parsed.out, "");
        EXPECT_EQ(parsed.err, "");
    }
}

TEST(CommandLine, helpGoesToStandardOutputWithStatusZero) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--aop", "5", "-h", "--bogus"}}) {
        const auto result = runEngine(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, helpPage(KAVRO_ENGINE_PATH));
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLine, parserErrorsGoToStandardErrorWithTheHelpPageAndStatusOne) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--foo"}, "Flag could not be matched: foo"},
        {{"-x"}, "Flag could not be matched: 'x'"},
        {{"--aop"}, "Flag 'aop' requires an argument but received none"},
        {{"-a"}, "Flag 'a' requires an argument but received none"},
        {{"--aop", "abc"}, "Argument 'aop' received invalid value type 'abc'"},
        {{"--aop", "5.5"}, "Argument 'aop' received invalid value type '5.5'"},
        {{"--silenttime", "x1"}, "Argument 'silentTime' received invalid value type 'x1'"},
        {{"--cvmin", "1e99"}, "Argument 'cvmin' received invalid value type '1e99'"},
        {{"stray"},
         "Passed in argument, but no positional arguments were ready to receive it: stray"},
        {{"--help=1"}, "Passed an argument into a non-argument flag: help"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const auto result = runEngine(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message + "\n" + helpPage(KAVRO_ENGINE_PATH));
    }
}

TEST(CommandLine, versionIsPrintedOnStandardOutput) {
    const auto result = testing_support::runEngine({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "kavro-engine " + std::string(projectVersion) + "\n");
    EXPECT_EQ(result.err, "");
}

TEST(CommandLine, settingsTableIsPrintedByteForByte) {
    Options o;
    o.mappingSystem = 1;
    o.period = 250;
    o.root = "/data/case";
    o.latFile = "map.txt";
    o.quick = true;
    o.distance = 12.5f;
    EXPECT_EQ(settingsTable(o), "\nOptions set to\n"
                                "----------------------------------------\n"
                                "Mode         : 1\n"
                                "Cycle length : 250\n"
                                "Root         : /data/case\n"
                                "LAT file     : map.txt\n"
                                "---Calculating--------------------------\n"
                                "Front        : 0\n"
                                "Graph        : 0\n"
                                "Quick reg    : 1\n"
                                "Focal        : 1\n"
                                "----------------------------------------\n"
                                "distance     : 12.5\n"
                                "cvmin        : 0.2\n"
                                "cvmax        : 2\n"
                                "coresep      : 10\n"
                                "variance     : 0.3\n"
                                "intervar     : 0.3\n"
                                "minarrows    : 6\n"
                                "----------------------------------------\n\n");
}

} // namespace
