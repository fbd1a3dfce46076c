#include "launcher/platform.h"

#include "core/platform/utf8.h"

#include <cstdio>
#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "user32")
#endif
#else
#include <fcntl.h>
#endif

namespace launcher {

std::filesystem::path engineInBundle() {
    return std::filesystem::path("core") /
           ("kavro-engine" + std::string(platform::executableSuffix));
}

std::filesystem::path engineBeside(const std::filesystem::path& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    const auto engine = programFolder / ("kavro-engine" + std::string(platform::executableSuffix));
    std::error_code error;
    return std::filesystem::is_regular_file(engine, error) ? engine : std::filesystem::path();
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

MessageRoute chooseMessageRoute(bool streamOpen, const std::function<bool()>& reachConsole) {
    if (streamOpen) {
        return MessageRoute::stream;
    }
    return reachConsole() ? MessageRoute::console : MessageRoute::messageBox;
}

#ifdef _WIN32

namespace {

DWORD handleNumber(StandardStream stream) {
    return stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

} // namespace

bool streamOpen(StandardStream stream) {
    const HANDLE handle = GetStdHandle(handleNumber(stream));
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // GetFileType fails on a value that is no handle of this program: one left over from the
    // program that started it, or one closed since.
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool reachParentConsole(StandardStream stream) {
    // ERROR_ACCESS_DENIED: the program has a console already (attached for the other stream).
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
        return false;
    }
    if (GetConsoleWindow() == nullptr) {
        return false;
    }
    FILE* file = stream == StandardStream::output ? stdout : stderr;
    return std::freopen("CONOUT$", "w", file) != nullptr;
}

bool showMessageBox(std::string_view title, std::string_view text, bool error) {
    const std::wstring wideTitle = platform::wideFromUtf8(title);
    const std::wstring wideText = platform::wideFromUtf8(text);
    const UINT style = MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONINFORMATION);
    return MessageBoxW(nullptr, wideText.c_str(), wideTitle.c_str(), style) != 0;
}

bool consoleClosesWithProgram() {
    DWORD processes[2];
    const DWORD sharing = GetConsoleProcessList(processes, 2);
    DWORD mode = 0;
    const bool keyboard = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    return sharing == 1 && keyboard && GetConsoleWindow() != nullptr;
}

void waitForKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (ReadConsoleInputW(input, &record, 1, &read) && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return;
        }
    }
}

#else

bool streamOpen(StandardStream stream) {
    return ::fcntl(stream == StandardStream::output ? 1 : 2, F_GETFD) != -1;
}

bool reachParentConsole(StandardStream) {
    return false;
}

bool showMessageBox(std::string_view, std::string_view, bool) {
    return false;
}

bool consoleClosesWithProgram() {
    return false;
}

void waitForKey() {}

#endif

} // namespace launcher
