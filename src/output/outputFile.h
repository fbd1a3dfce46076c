#pragma once

#include <fstream>
#include <string>

// One output file of a run, written whole or not at all. The text goes to a temporary file
// beside the final one; `commit` checks that every byte reached the disk and renames it over the
// final name, so a reader never sees a half-written file and a failed write never destroys the
// previous complete file. A failure is logged as "Unable to write file: <path>" and counted.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return out_; }
    // Closes the file and moves it to its final name. Returns whether the file is in place.
    bool commit();

private:
    std::string path_;
    std::string temporary_;
    std::ofstream out_;
    bool done_ = false;
};

// Number of output files of this process that could not be written.
int outputWriteFailures();
