#include "output/outputFile.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <utility>

namespace {

std::atomic<unsigned long> temporaryCounter{0};

std::string temporaryName(const std::string& path) {
    return path + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(temporaryCounter.fetch_add(1));
}

} // namespace

OutputFile::OutputFile(std::string path, WriteReport& report)
    : path_(std::move(path)), report_(report), temporary_(temporaryName(path_)),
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
        report_.failed(path_);
    }
    return written;
}

bool writeWholeFile(const std::string& path, std::string_view text, WriteReport& report) {
    OutputFile file(path, report);
    file.stream() << text;
    return file.commit();
}
