#include "launcher/platform.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __APPLE__
#include <cstdint>
#include <mach-o/dyld.h>
#endif

namespace launcher {

namespace {

bool isShellSafe(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    constexpr std::string_view safePunctuation = "@%+=:,./_-";
    return safePunctuation.find(c) != std::string_view::npos;
}

// A folder the child could not enter: the status a shell gives for a command it cannot run.
constexpr int cannotEnter = 127;

#ifdef _WIN32

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

#else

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

std::string operatingSystemName() {
#ifdef _WIN32
    return std::string(windowsName);
#else
    struct utsname names {};
    if (::uname(&names) != 0) {
        return "Unknown";
    }
    return names.sysname;
#endif
}

int runShell(const std::string& commandLine, const std::filesystem::path& workingFolder) {
    std::fflush(nullptr);
    std::error_code error;
    if (!workingFolder.empty() && !std::filesystem::is_directory(workingFolder, error)) {
        return cannotEnter;
    }
#ifdef _WIN32
    std::wstring command = L"cmd.exe /d /s /c \"" + widen(commandLine) + L"\"";
    std::vector<wchar_t> commandBuffer(command.begin(), command.end());
    commandBuffer.push_back(L'\0');
    const std::wstring folder = workingFolder.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, TRUE, 0, nullptr,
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
    // Only the macOS interpreter lookup reads a command's output; on Windows this goes through
    // _popen, which needs a console.
#ifdef _WIN32
    FILE* pipe = ::_popen(commandLine.c_str(), "r");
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
        if (c == '"') {
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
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

std::filesystem::path executableFolder(const char* argv0) {
    std::error_code error;
    std::filesystem::path program;
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            break;
        }
        if (length < buffer.size()) {
            program = std::filesystem::path(std::wstring(buffer.data(), length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
#elif defined(__APPLE__)
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size + 1, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) == 0) {
        program = std::filesystem::path(buffer.data());
    }
#elif defined(__linux__)
    program = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    if (program.empty() && argv0 != nullptr) {
        program = std::filesystem::absolute(argv0, error);
    }
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(program, error);
    return (error ? program : resolved).parent_path();
}

std::filesystem::path engineInBundle() {
#ifdef _WIN32
    return std::filesystem::path("core") / "kavro-engine.exe";
#else
    return std::filesystem::path("core") / "kavro-engine";
#endif
}

Bundle locateBundle(const std::filesystem::path& programFolder) {
    std::error_code error;
    const bool packaged = !programFolder.empty() &&
                          std::filesystem::is_regular_file(programFolder / "main.py", error) &&
                          std::filesystem::is_regular_file(programFolder / engineInBundle(), error);
    if (!packaged) {
        return {};
    }
    return {true, programFolder};
}

} // namespace launcher
