#pragma once

#include "support/testSupport.h"

#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace input_tests {

// A path an input file could be given as that is not a regular file, and the reason a reader
// gives for not reading it.
struct SpecialFile {
    const char* kind;
    std::string path;
    std::string reason;
};

// A folder, and where the system has them a named pipe that nobody writes to (opening it to
// read would wait for ever), a link to it, and /dev/zero (one endless line), all under `dir`.
inline std::vector<SpecialFile> specialFiles(const testing_support::TempDir& dir) {
    namespace fs = std::filesystem;
    std::vector<SpecialFile> files;
    const fs::path folder = dir.path() / "folder.txt";
    fs::create_directories(folder);
    files.push_back({"folder", folder.string(), "Is a directory"});
#ifndef _WIN32
    const fs::path pipe = dir.path() / "pipe.txt";
    if (::mkfifo(pipe.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make the named pipe " << pipe;
    } else {
        files.push_back({"named pipe", pipe.string(), "a named pipe, not a regular file"});
        const fs::path link = dir.path() / "link.txt";
        fs::create_symlink(pipe, link);
        files.push_back(
            {"link to a named pipe", link.string(), "a named pipe, not a regular file"});
    }
    if (fs::exists("/dev/zero")) {
        files.push_back({"/dev/zero", "/dev/zero", "a device, not a regular file"});
    }
#endif
    return files;
}

} // namespace input_tests
