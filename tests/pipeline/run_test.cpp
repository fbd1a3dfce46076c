#include "pipeline/run.h"
#include "support/testSupport.h"

#include <gtest/gtest.h>
namespace {

using testing_support::runEngine;

TEST(Run, refusesOptionValuesThePipelineCannotWorkWith) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string aop =
        "[ERROR] Option --aop is missing or below 1: give the amount of points of the map\n";
    const std::string period = "[ERROR] Option --period is below 1: a single map needs a cycle "
                               "length of at least 1 (or -1 for a time series)\n";
    const std::string step = "[ERROR] Option --step is missing or below 1: a time series needs a "
                             "time step of at least 1\n";
    const std::vector<Case> cases = {
        {{}, aop},
        {{"--period", "200"}, aop},
        {{"--aop", "0", "--period", "200"}, aop},
        {{"--aop", "-5", "--step", "10"}, aop},
        {{"--aop", "10", "--period", "0"}, period},
        {{"--aop", "10", "--period", "-2"}, period},
        {{"--aop", "10"}, step},
        {{"--aop", "10", "--step", "0"}, step},
        {{"--aop", "10", "--step", "-3"}, step},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& arg : c.args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const auto result = runEngine(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "[INFO] Running KAVRO\n" + c.error);
        EXPECT_EQ(result.err, "");
    }
}

} // namespace
