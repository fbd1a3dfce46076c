#include "fuzz/runSupport.h"

#include "fuzz/fuzzSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace fuzz_support {

namespace {

constexpr int meshPoints = 120;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every file under `folder` but those under `skipped`.
std::vector<fs::path> filesOutside(const fs::path& folder, const fs::path& skipped) {
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        if (it->path() == skipped) {
            it.disable_recursion_pending();
            continue;
        }
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

const std::string& runRoot(int maxPoints) {
    static const std::string root = [maxPoints] {
        const std::string folder = scratchFolder() + "/root";
        fs::create_directories(folder + "/input");
        fs::create_directories(folder + "/output");
        const std::string mesh = sphereMesh(meshPoints);
        for (int n = 1; n <= maxPoints; ++n) {
            writeFile(folder + "/input/LAT_mesh_p" + std::to_string(n) + ".txt", mesh);
        }
        return folder;
    }();
    return root;
}

RunInput splitRunInput(std::string_view data, const std::vector<std::string>& allowed) {
    RunInput input{{}, data};
    if (data.empty() || data.front() != '#') {
        return input;
    }
    const std::size_t lineEnd = data.find('\n');
    const std::string_view line =
        data.substr(1, lineEnd == std::string_view::npos ? lineEnd : lineEnd - 1);
    input.file = lineEnd == std::string_view::npos ? std::string_view{} : data.substr(lineEnd + 1);
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t blank = std::min(line.find(' ', at), line.size());
        const std::string token(line.substr(at, blank - at));
        at = blank + 1;
        const std::size_t equals = token.find('=');
        if (token.rfind("--", 0) == 0 && equals != std::string::npos &&
            std::find(allowed.begin(), allowed.end(), token.substr(2, equals - 2)) !=
                allowed.end()) {
            input.options.push_back(token);
        }
    }
    return input;
}

void runOnInput(std::string_view file, const std::string& name, std::vector<std::string> args) {
    const std::string& root = runRoot(0);
    writeFile(root + "/input/" + name, file);
    const std::vector<fs::path> before = filesOutside(root, root + "/output");
    args.insert(args.end(), {"--root", root});
    const int status = runEngine(args);
    // 1: an option value of the first line that the parser or the run refuses.
    check(status == 0 || status == 1 || status == 2);
    check(filesOutside(root, root + "/output") == before);
    for (const auto& entry : fs::directory_iterator(root + "/output")) {
        check(entry.path().filename().string().find(".tmp-") == std::string::npos);
    }
}

} // namespace fuzz_support
