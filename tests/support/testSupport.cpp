#include "support/testSupport.h"

#include "core/caseFiles.h"
#include "output/folderLock.h"
#include "output/runRecord.h"

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

std::vector<std::string> consoleLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

bool isRunBookkeeping(const std::string& name) {
    return name == RunRecord::fileName || name == FolderLock::fileName ||
           name == case_files::summaryFile;
}

namespace {

// A name part that differs between test programs running at the same time.
unsigned processTag() {
    static const unsigned tag = std::random_device{}();
    return tag;
}

std::filesystem::path makeUniqueDir() {
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            base / ("kavro-test-" + std::to_string(processTag()) + "-" + std::to_string(counter++));
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

} // namespace

TempDir::TempDir() : path_(makeUniqueDir()) {}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    const auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    return file.string();
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

RunResult runEngine(const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, std::chrono::seconds limit) {
    return runProgram(KAVRO_ENGINE_PATH, args, environment, limit);
}

RunResult runTool(const std::string& tool, const std::vector<std::string>& args) {
    return runProgram(std::string(KAVRO_TOOLS_DIR) + "/" + tool, args);
}

std::string dataPath(const std::string& name) {
    return std::string(KAVRO_TEST_DATA_DIR) + "/" + name;
}

} // namespace testing_support
