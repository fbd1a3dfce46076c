#include "core/caseFiles.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace case_files {

void PrintTo(const NameNumbers& numbers, std::ostream* os) {
    const auto shown = [](const std::optional<int>& value) {
        return value ? std::to_string(*value) : std::string("none");
    };
    *os << "{t " << shown(numbers.t) << ", n " << shown(numbers.n) << "}";
}

} // namespace case_files

namespace {

using case_files::matchName;
using case_files::NameNumbers;

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

TEST(CaseFileNames, matchesOnlyTheNamesThatItsPatternWrites) {
    const struct {
        std::string_view pattern;
        std::string_view name;
        std::optional<NameNumbers> numbers;
    } cases[] = {
        // Names as the engine writes them.
        {case_files::loopsPattern, "result_loops_t0.csv", NameNumbers{0, {}}},
        {case_files::loopsPattern, "result_loops_t660.csv", NameNumbers{660, {}}},
        {case_files::loopsPattern, "result_loops_t-55.csv", NameNumbers{-55, {}}},
        {case_files::loopsPattern, "result_loops_t-2147483648.csv", NameNumbers{intMin, {}}},
        {case_files::pointPattern, "LAT_p500.txt", NameNumbers{{}, 500}},
        {case_files::pointPattern, "LAT_p2147483647.txt", NameNumbers{{}, intMax}},
        {case_files::meshPattern, "LAT_mesh_p3303.txt", NameNumbers{{}, 3303}},
        {case_files::frontPattern, "front_t-10_p7.csv", NameNumbers{-10, 7}},
        {case_files::rocPattern, "roc_t0_p0.txt", NameNumbers{0, 0}},
        {case_files::vtkCollection, "results.pvd", NameNumbers{}},
        // Other files of the folder.
        {case_files::pointPattern, "LAT_mesh_p500.txt", std::nullopt},
        {case_files::meshPattern, "LAT_p500.txt", std::nullopt},
        {case_files::loopsPattern, "result_focal_t0.csv", std::nullopt},
        {case_files::scarPattern, "xscar_p5.csv", std::nullopt},
        {case_files::frontPattern, "loopband_t0_p5.csv", std::nullopt},
        {case_files::rocPattern, "roc_t0_p5.csv", std::nullopt},
        {case_files::vtkCollection, "results.pvd.bak", std::nullopt},
        // A number missing, or not one that the engine writes.
        {case_files::loopsPattern, "result_loops_t.csv", std::nullopt},
        {case_files::loopsPattern, "result_loops_t-.csv", std::nullopt},
        {case_files::frontPattern, "front_t0_p.csv", std::nullopt},
        {case_files::frontPattern, "front_t_p5.csv", std::nullopt},
        {case_files::pointPattern, "LAT_p-5.txt", std::nullopt}, // a count has no sign
        {case_files::loopsPattern, "result_loops_t+5.csv", std::nullopt},
        {case_files::loopsPattern, "result_loops_t007.csv", std::nullopt},
        {case_files::loopsPattern, "result_loops_t-0.csv", std::nullopt},
        {case_files::pointPattern, "LAT_p00.txt", std::nullopt},
        {case_files::loopsPattern, "result_loops_t2147483648.csv", std::nullopt},
        {case_files::pointPattern, "LAT_p99999999999999999999.txt", std::nullopt},
        {case_files::loopsPattern, "result_loops_t1.5.csv", std::nullopt},
        {case_files::loopsPattern, "result_loops_t 5.csv", std::nullopt},
        // Trailing or leading junk.
        {case_files::loopsPattern, "result_loops_t5.csv~", std::nullopt},
        {case_files::loopsPattern, "result_loops_t5.csv.bak", std::nullopt},
        {case_files::loopsPattern, "result_loops_t5x.csv", std::nullopt},
        {case_files::loopsPattern, "old_result_loops_t5.csv", std::nullopt},
        {case_files::pointPattern, "LAT_p5.tx", std::nullopt},
        {case_files::pointPattern, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.name));
        EXPECT_EQ(matchName(c.pattern, c.name), c.numbers);
    }
}

TEST(CaseFileNames, everyPatternFindsTheNumbersItWasWrittenWith) {
    for (const case_files::Pattern& p : case_files::patterns()) {
        const bool hasTime = p.pattern.find("<t>") != std::string_view::npos;
        const bool hasCount = p.pattern.find("<n>") != std::string_view::npos;
        for (const auto& [t, n] : {std::pair{0, 0}, {-55, 1}, {660, 3303}, {intMin, intMax}}) {
            const std::string name = case_files::fileName(p.pattern, t, n);
            SCOPED_TRACE(name);
            EXPECT_EQ(name.find('<'), std::string::npos);
            const NameNumbers expected{hasTime ? std::optional(t) : std::nullopt,
                                       hasCount ? std::optional(n) : std::nullopt};
            EXPECT_EQ(matchName(p.pattern, name), expected);
        }
    }
}

TEST(CaseFileNames, tableNamesEveryFileOnceInTheCaseFolders) {
    std::set<std::string_view> kinds;
    std::set<std::pair<std::string_view, std::string_view>> files;
    const std::set<std::string_view> folders{case_files::inputFolder, case_files::outputFolder,
                                             case_files::vtkFolder};
    std::vector<case_files::Pattern> all(case_files::patterns().begin(),
                                         case_files::patterns().end());
    all.insert(all.end(), case_files::bookkeeping().begin(), case_files::bookkeeping().end());
    for (const case_files::Pattern& p : all) {
        SCOPED_TRACE(p.kind);
        EXPECT_TRUE(kinds.insert(p.kind).second) << "kind listed twice";
        EXPECT_TRUE(files.insert({p.folder, p.pattern}).second) << "file listed twice";
        EXPECT_TRUE(folders.contains(p.folder));
    }
}

TEST(CaseFileNames, fieldFilesAreTheFrontAndLoopBandOnly) {
    EXPECT_EQ(case_files::fieldFile(case_files::frontField, -5, 12), "front_t-5_p12.csv");
    EXPECT_EQ(case_files::fieldFile(case_files::loopbandField, 0, 3), "loopband_t0_p3.csv");
    EXPECT_THROW(case_files::fieldFile("speed", 0, 3), std::invalid_argument);
}

} // namespace
