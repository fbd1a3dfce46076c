#pragma once

#include <string_view>

namespace platform {

// The errno value that stands for the Windows error code `error` (GetLastError), so that a
// failure reads the same on every system; EIO for a code without a counterpart. Windows only.
int errnoOfWindowsError(unsigned long error);

// The same for the error of a file function on the wide path `path`, but ENAMETOOLONG where the
// system refused the path for its length (tooLongForWindows; the system then says that the file
// or folder is missing). `longPathsOn` is what platform::longPathsEnabled says, by default.
int errnoOfPathError(unsigned long error, std::wstring_view path, bool longPathsOn);
int errnoOfPathError(unsigned long error, std::wstring_view path);

// Whether the system refuses the wide path `path` for its length: MAX_PATH (260) characters or
// more, not of the \\?\ form, while long paths are not on.
bool tooLongForWindows(std::wstring_view path, bool longPathsOn);

} // namespace platform
