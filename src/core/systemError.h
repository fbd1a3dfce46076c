#pragma once

#include <cerrno>
#include <cstring>
#include <string>

// The system's words for the error number `error` ("Permission denied", "No space left on
// device"), for messages about files that cannot be opened, read or written.
inline std::string systemReason(int error) {
    return error != 0 ? std::strerror(error) : "reason unknown";
}

// The same for the error of the last system call that failed (errno): read it right after the
// call, before anything else can change it.
inline std::string lastSystemReason() {
    return systemReason(errno);
}
