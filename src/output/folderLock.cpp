#include "output/folderLock.h"

#include "core/error.h"
#include "core/systemError.h"

#include <filesystem>
#include <regex>

FolderLock::FolderLock(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / fileName).string();
    switch (lock_.lock(path)) {
    case platform::FileLock::Outcome::locked:
        return;
    case platform::FileLock::Outcome::busy:
        throw RunError("The output folder " + folder +
                           " is in use: another run of KAVRO holds it; wait for it to end",
                       exitData);
    case platform::FileLock::Outcome::failed:
        break;
    }
    throw RunError("Unable to lock the output folder " + folder + " (" +
                       systemReason(lock_.error()) + ")",
                   exitData);
}

int removeLeftoverTemporaries(const std::string& folder) {
    static const std::regex temporary(R"(.+\.tmp-[a-z0-9]{12})");
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && !entry.is_symlink(error) &&
            std::regex_match(name, temporary)) {
            std::error_code ignored;
            if (std::filesystem::remove(entry.path(), ignored)) {
                ++removed;
            }
        }
    }
    return removed;
}
