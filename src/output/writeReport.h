#pragma once

#include "log/log.h"

#include <atomic>
#include <string>

// The output files of one run that could not be written. Each failure is logged once as
// "Unable to write file: <path> (<reason>)" and counted; the run goes on and its exit status
// says that something is missing. Safe to use from several threads.
class WriteReport {
public:
    explicit WriteReport(const Log& log) : log_(log) {}
    WriteReport(const WriteReport&) = delete;
    WriteReport& operator=(const WriteReport&) = delete;

    void failed(const std::string& path, const std::string& reason) {
        log_.error("Unable to write file: %%s (%%s)", path, reason);
        failures_.fetch_add(1);
    }
    int failures() const { return failures_.load(); }
    const Log& log() const { return log_; }

private:
    const Log& log_;
    std::atomic<int> failures_{0};
};
