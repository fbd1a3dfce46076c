#pragma once

#include <span>
#include <string>
#include <vector>

namespace platform {

// The program's arguments in UTF-8, the program's own name first, as main(argc, argv) would have
// them. Windows: from the command line as the system keeps it (UTF-16: GetCommandLineW), split as
// the C runtime splits it (CommandLineToArgvW), so that no character is lost to the code page
// the system hands the program (argv itself is in that code page: UTF-8 only where the system
// honours the executable's manifest, Windows 10 version 1903 and later); `argv` where the system
// cannot say. Elsewhere `argv` as it is.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv);
    Utf8Arguments(const Utf8Arguments&) = delete;
    Utf8Arguments& operator=(const Utf8Arguments&) = delete;

    int count() const { return static_cast<int>(texts_.size()); }
    // argv-style: count() arguments and a null pointer; valid while the object lives.
    char** values() { return pointers_.data(); }
    // Windows: misquotedArgument of the arguments; elsewhere (where a name may hold a quote)
    // empty.
    std::string misquoted() const;

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// What is wrong with the first argument after the program's name that holds a double quote,
// or empty. No Windows file name holds one: it comes from a folder written with a backslash
// before its closing quote ("C:\My cases\"), which the system reads as a quote inside the
// argument, so that the folder's name runs on over the arguments after it.
std::string misquotedArgument(std::span<const std::string> arguments);

} // namespace platform
