// runProgram: a child process with its standard streams in files, on POSIX (posix_spawn) and on
// Windows (CreateProcess).
#include "support/testSupport.h"

#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace testing_support {

namespace {

#ifdef _WIN32

// The status of a child killed after its time limit, as on POSIX (128 + SIGKILL).
constexpr UINT killedStatus = 128 + 9;

// `argument` quoted as the C runtime splits a command line: backslashes count only in front of
// a quote.
std::wstring quotedArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring wide(const std::string& text) {
    return std::filesystem::path(text).wstring();
}

// The environment block of this process with `changes` ("NAME=value") put in, each replacing
// a variable of the same name (names compare without case, as Windows does).
std::wstring environmentBlock(const std::vector<std::string>& changes) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(block);
    }
    const auto nameOf = [](const std::wstring& entry) {
        // Entries such as "=C:=C:\" start with their "=".
        std::wstring name = entry.substr(0, entry.find(L'=', 1));
        for (wchar_t& c : name) {
            c = static_cast<wchar_t>(towupper(c));
        }
        return name;
    };
    for (const std::string& change : changes) {
        const std::wstring entry = wide(change);
        std::erase_if(entries, [&](const std::wstring& e) { return nameOf(e) == nameOf(entry); });
        entries.push_back(entry);
    }
    std::wstring result;
    for (const std::wstring& entry : entries) {
        result += entry;
        result += L'\0';
    }
    result += L'\0';
    return result;
}

HANDLE inheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

RunResult spawnAndWait(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, std::chrono::seconds limit,
                       const std::string& outPath, const std::string& errPath) {
    RunResult result;
    std::wstring commandLine = quotedArgument(wide(program));
    for (const std::string& arg : args) {
        commandLine += L' ';
        commandLine += quotedArgument(wide(arg));
    }
    std::wstring env = environmentBlock(environment);

    const HANDLE in = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritableFile(wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritableFile(wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                                        nullptr, &startup, &process) != 0;
    for (const HANDLE handle : {in, out, err}) {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    if (!started) {
        return result;
    }
    const DWORD wait = limit.count() > 0 ? static_cast<DWORD>(limit.count() * 1000) : INFINITE;
    if (WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, killedStatus);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.timedOut = true;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

#else

RunResult spawnAndWait(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& environment, std::chrono::seconds limit,
                       const std::string& outPath, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> argvStore;
    argvStore.push_back(program);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argvStore) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envStore.emplace_back(*entry);
    }
    envStore.insert(envStore.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : envStore) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (limit.count() > 0) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                    result.timedOut = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            waitpid(pid, &status, 0);
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

#endif

} // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment, std::chrono::seconds limit) {
    TempDir capture;
    const std::string outPath = (capture.path() / "out").string();
    const std::string errPath = (capture.path() / "err").string();
    RunResult result = spawnAndWait(program, args, environment, limit, outPath, errPath);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

} // namespace testing_support
