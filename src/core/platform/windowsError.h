#pragma once

namespace platform {

// The errno value that stands for the Windows error code `error` (GetLastError), so that a
// failure reads the same on every system; EIO for a code without a counterpart. Windows only.
int errnoOfWindowsError(unsigned long error);

} // namespace platform
