#include "core/platform/commandLine.h"

#ifdef _WIN32
#include "core/platform/utf8.h"
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// CommandLineToArgvW; after windows.h, which it builds on.
#include <shellapi.h>
#endif

namespace platform {

Utf8Arguments::Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    int wideCount = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &wideCount)) {
        for (int k = 0; k < wideCount; ++k) {
            texts_.push_back(utf8FromWide(wide[k]));
        }
        LocalFree(wide);
    }
#endif
    if (texts_.empty()) {
        texts_.assign(argv, argv + argc);
    }
    for (std::string& text : texts_) {
        pointers_.push_back(text.data());
    }
    pointers_.push_back(nullptr);
}

} // namespace platform
