#pragma once

#include "output/writeReport.h"

#include <fstream>
#include <string>
#include <string_view>

// One output file of a run, written whole or not at all. The text goes to a temporary file
// beside the final one; `commit` checks that every byte reached the disk and renames it over the
// final name, so a reader never sees a half-written file and a failed write never destroys the
// previous complete file. A failure goes to the run's write report.
class OutputFile {
public:
    OutputFile(std::string path, WriteReport& report);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return out_; }
    // Closes the file and moves it to its final name. Returns whether the file is in place.
    bool commit();

private:
    std::string path_;
    WriteReport& report_;
    std::string temporary_;
    std::ofstream out_;
    bool done_ = false;
};

// Writes `text` as the whole file `path` (OutputFile); returns whether it is in place.
bool writeWholeFile(const std::string& path, std::string_view text, WriteReport& report);
