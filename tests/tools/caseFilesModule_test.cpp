#include "support/testSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The front end reads the case file names from a module printed by tools/case_files; a change of
// the engine's table has to come with the module printed anew.
TEST(CaseFilesModule, committedModuleIsWhatTheToolPrints) {
    const testing_support::RunResult printed = testing_support::runTool("case_files", {});
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string committed = testing_support::readFile(
        std::string(KAVRO_SOURCE_DIR) + "/frontend/kavro_frontend/case_files.py");
    EXPECT_EQ(committed, printed.out)
        << "frontend/kavro_frontend/case_files.py is out of date; regenerate it from the source "
           "folder with: build/case_files > frontend/kavro_frontend/case_files.py";
}

} // namespace
