#include "log/log.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What `write` logs through a log over memory.
std::string logged(const std::function<void(const Log&)>& write) {
    MemorySink sink;
    write(Log(sink));
    return sink.text();
}

TEST(Log, composesTagMessageAndLineEnd) {
    struct Case {
        const char* name;
        std::function<void(const Log&)> log;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"int", [](const Log& l) { l.info("Reduced aop: %%i", 42); }, "[INFO] Reduced aop: 42\n"},
        {"negative int", [](const Log& l) { l.debug("value %%i end", -7); },
         "[DEBUG] value -7 end\n"},
        {"float cut",
         [](const Log& l) { l.info("*** Calculation done in (s): %%f ***", 12.3456789); },
         "[INFO] *** Calculation done in (s): 12.34 ***\n"},
        {"stage", [](const Log& l) { l.stage("Find loops"); }, "[KAVRO] Find loops\n"},
        {"carriage return", [](const Log& l) { l.stage("step 3\rnext"); },
         "[KAVRO] step 3\rnext\r"},
        {"text unscanned", [](const Log& l) { l.error("Unable to open file: %%s", "/a/%%i/b%%x"); },
         "[ERROR] Unable to open file: /a/%%i/b%%x\n"},
        {"unknown symbol", [](const Log& l) { l.info("bad %%d here", 3); },
         "Unexpected parameter symbol\n"},
        {"unknown after valid", [](const Log& l) { l.warning("%%i then %%q", 1); },
         "Unexpected parameter symbol\n"},
        {"single percent kept", [](const Log& l) { l.info("100% done %%i", 5); },
         "[INFO] 100% done 5\n"},
        {"no placeholder", [](const Log& l) { l.critical("plain"); }, "[CRITICAL] plain\n"},
        {"extra args ignored", [](const Log& l) { l.info("a %%i", 1, 2, 3); }, "[INFO] a 1\n"},
        {"several kinds", [](const Log& l) { l.debug("%%i %%f %%s", 1, 2.5f, std::string("x")); },
         "[DEBUG] 1 2.50 x\n"},
        {"int through float placeholder", [](const Log& l) { l.stage("jump %%f", 40); },
         "[KAVRO] jump 40.00\n"},
        {"progress", [](const Log& l) { l.progress("Searching focal space %%i", 3, 23); },
         "[PROCESS] Searching focal space %%i 3/23\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logged(c.log), c.expected);
    }
}

TEST(Log, convertCutsAfterSixDecimalRounding) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases = {
        {3.14159, "3.14"},
        {2.999, "2.99"},
        {2.9999999, "3.00"},
        {-0.5, "-0.50"},
        {123.4567, "123.45"},
        {0.0049999999, "0.00"},
        {-0.001, "-0.00"},
        {40.0, "40.00"},
        {nan, "nan"},
        {-nan, "-nan"},
        {inf, "inf"},
        {-inf, "-inf"},
        {1e20, "100000000000000000000.00"},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(convert(number, 2), text);
    }
}

// The engine's console: the standard output stream itself is what is tested here.
TEST(Log, linesOfConcurrentThreadsNeverMixOnStandardOutput) {
    constexpr int threads = 8;
    constexpr int linesPerThread = 400;
    StandardOutputSink console;
    const Log log(console);
    testing::internal::CaptureStdout();
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t, &log] {
                for (int k = 0; k < linesPerThread; ++k) {
                    log.debug("worker %%i writes line %%i of a message long enough to be split %%s",
                              t, k, std::string(200, static_cast<char>('a' + t)));
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    std::set<std::string> expected;
    for (int t = 0; t < threads; ++t) {
        for (int k = 0; k < linesPerThread; ++k) {
            expected.insert("[DEBUG] worker " + std::to_string(t) + " writes line " +
                            std::to_string(k) + " of a message long enough to be split " +
                            std::string(200, static_cast<char>('a' + t)));
        }
    }
    std::istringstream lines(out);
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(expected.count(line) == 1) << "mixed line: " << line.substr(0, 80);
        seen.insert(line);
    }
    EXPECT_EQ(seen.size(), expected.size());
}

} // namespace
