#pragma once

#include <stdexcept>
#include <string>

// Exit statuses of the engine.
inline constexpr int exitOk = 0;
// A command-line error or an option value the run cannot work with.
inline constexpr int exitUsage = 1;
// Input that cannot be read, or output that cannot be written.
inline constexpr int exitData = 2;

// A condition that stops the run in order: the entry point logs `what()` as one ERROR line and
// exits with `status()`. Thrown before any output file of the run is written.
class RunError : public std::runtime_error {
public:
    RunError(const std::string& message, int status)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};
