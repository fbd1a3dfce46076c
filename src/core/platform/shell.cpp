#include "core/platform/shell.h"

#include "core/platform/utf8.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// A folder the child could not enter: the status a shell gives for a command it cannot run.
constexpr int cannotEnter = 127;

#ifdef _WIN32

bool isShellSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view safePunctuation = "@+:,./_-\\";
    return safePunctuation.find(c) != std::string_view::npos;
}

// The characters cmd.exe gives a meaning of its own; a "^" in front makes each a plain one.
bool isCmdSpecial(char c) {
    constexpr std::string_view special = "()%!^\"<>&|";
    return special.find(c) != std::string_view::npos;
}

#else

bool isShellSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view safePunctuation = "@%+=:,./_-";
    return safePunctuation.find(c) != std::string_view::npos;
}

int decodeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return notStarted;
}

#endif

} // namespace

int runShell(const std::string& commandLine, const std::filesystem::path& workingFolder) {
    std::fflush(nullptr);
    std::error_code error;
    if (!workingFolder.empty() && !std::filesystem::is_directory(workingFolder, error)) {
        return cannotEnter;
    }
#ifdef _WIN32
    // "/s": cmd.exe takes everything between the outer quotes as the command line, as it is.
    std::wstring command = L"cmd.exe /d /s /c \"" + wideFromUtf8(commandLine) + L"\"";
    std::vector<wchar_t> commandBuffer(command.begin(), command.end());
    commandBuffer.push_back(L'\0');
    const std::wstring folder = workingFolder.wstring();
    // The child writes where this program writes: its standard handles are handed on.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
    }
    PROCESS_INFORMATION process{};
    const DWORD flags = GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0;
    if (!CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        return notStarted;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &exitCode) != 0;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return known ? static_cast<int>(exitCode) : notStarted;
#else
    // Everything the child touches is prepared before the fork: after it, the child only calls
    // chdir, execl and _exit.
    const std::string folder = workingFolder.string();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return notStarted;
    }
    if (pid == 0) {
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(cannotEnter);
        }
        ::execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        ::_exit(cannotEnter);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return notStarted;
        }
    }
    return decodeWaitStatus(status);
#endif
}

ShellOutput captureShell(const std::string& commandLine) {
    std::fflush(nullptr);
    ShellOutput result;
    // Only the macOS interpreter lookup reads a command's output.
#ifdef _WIN32
    FILE* pipe = ::_popen(commandLine.c_str(), "rb");
#else
    FILE* pipe = ::popen(commandLine.c_str(), "r");
#endif
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.out.append(buffer, got);
    }
#ifdef _WIN32
    result.status = ::_pclose(pipe);
#else
    const int status = ::pclose(pipe);
    result.status = status < 0 ? notStarted : decodeWaitStatus(status);
#endif
    return result;
}

std::string quoteForShell(std::string_view argument) {
    if (!argument.empty() && std::all_of(argument.begin(), argument.end(), isShellSafe)) {
        return std::string(argument);
    }
#ifdef _WIN32
    // Double quotes as the C runtime splits a command line: backslashes count only in front of
    // a quote, where they are doubled and the quote is escaped.
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    // Then for cmd.exe, which reads the line first: with every one of its characters escaped,
    // the quotes included, it never enters a quoted part and passes the rest on unchanged.
    std::string escaped;
    for (const char c : quoted) {
        if (isCmdSpecial(c)) {
            escaped += '^';
        }
        escaped += c;
    }
    return escaped;
#else
    // Single quotes keep every character as it is; a single quote itself closes the quoted
    // part, is escaped and opens a new one.
    std::string quoted = "'";
    for (const char c : argument) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
#endif
}

} // namespace platform
