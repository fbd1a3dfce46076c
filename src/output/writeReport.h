#pragma once

#include "log/log.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// A file an output stage put in place: its path, size in bytes and number of line feeds.
struct WrittenFile {
    std::string path;
    std::size_t bytes = 0;
    std::size_t lines = 0;

    bool operator==(const WrittenFile&) const = default;
};

// What the output stages of one run did: every file put in place, and every file that could not
// be written. Each failure is logged once as "Unable to write file: <path> (<reason>)" and
// counted; the run goes on and its exit status says that something is missing. Safe to use from
// several threads.
class WriteReport {
public:
    explicit WriteReport(const Log& log) : log_(log) {}
    WriteReport(const WriteReport&) = delete;
    WriteReport& operator=(const WriteReport&) = delete;

    void failed(const std::string& path, const std::string& reason) {
        log_.error("Unable to write file: %%s (%%s)", path, reason);
        failures_.fetch_add(1);
    }
    void written(WrittenFile file) {
        const std::lock_guard<std::mutex> lock(mutex_);
        written_.push_back(std::move(file));
    }

    int failures() const { return failures_.load(); }
    // The files put in place, in the order they were; a file written twice is listed twice.
    std::vector<WrittenFile> writtenFiles() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return written_;
    }
    const Log& log() const { return log_; }

private:
    const Log& log_;
    std::atomic<int> failures_{0};
    mutable std::mutex mutex_;
    std::vector<WrittenFile> written_;
};
