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

std::string Utf8Arguments::misquoted() const {
#ifdef _WIN32
    return misquotedArgument(texts_);
#else
    return {};
#endif
}

std::string misquotedArgument(std::span<const std::string> arguments) {
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        const std::string& text = arguments[k];
        if (text.find('"') == std::string::npos) {
            continue;
        }
        return "Argument " + std::to_string(k) + " holds a quote: '" + text +
               "'. No file or folder name holds one: a folder written with a backslash before "
               "its closing quote (\"C:\\My cases\\\") makes the system read the quote as part "
               "of the argument, and the arguments after it as part of the name. Leave off the "
               "last backslash (\"C:\\My cases\") or double it (\"C:\\My cases\\\\\")";
    }
    return {};
}

} // namespace platform
