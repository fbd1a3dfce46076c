#pragma once

// The result files of an output folder as a run record lists them: every regular file but the
// run's own bookkeeping, with its bytes and lines, sorted by name.

#include "output/runRecord.h"
#include "support/testSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline std::vector<WrittenFile> recordedFilesOf(const std::filesystem::path& outputFolder) {
    std::vector<WrittenFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(outputFolder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !isRunBookkeeping(name)) {
            const std::string text = readFile(entry.path());
            files.push_back({name, text.size(),
                             static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const WrittenFile& a, const WrittenFile& b) { return a.path < b.path; });
    return files;
}

} // namespace testing_support
