#include "output/outputFile.h"

#include "log/log.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<int> writeFailures{0};
std::atomic<unsigned long> temporaryCounter{0};

std::string temporaryName(const std::string& path) {
    return path + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(temporaryCounter.fetch_add(1));
}

} // namespace

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(temporaryName(path_)),
      out_(temporary_, std::ios::out | std::ios::trunc) {}

OutputFile::~OutputFile() {
    if (!done_) {
        out_.close();
        std::remove(temporary_.c_str());
    }
}

bool OutputFile::commit() {
    if (done_) {
        return true;
    }
    done_ = true;
    const bool opened = out_.is_open();
    out_.flush();
    bool written = opened && out_.good();
    out_.close();
    written = written && !out_.fail();
    if (written) {
        std::error_code error;
        std::filesystem::rename(temporary_, path_, error);
        written = !error;
    }
    if (!written) {
        std::remove(temporary_.c_str());
        ERROR("Unable to write file: %%s", path_);
        writeFailures.fetch_add(1);
    }
    return written;
}

int outputWriteFailures() {
    return writeFailures.load();
}
