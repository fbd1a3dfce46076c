#pragma once

#include "output/writeReport.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

// One output file of a run, written whole or not at all. The text is gathered in memory; commit
// writes it to a new temporary file beside the final one (created exclusively under a random
// name, never through an existing file or link), forces it to the disk, renames it over the
// final name and forces the folder, so a reader never sees a half-written file and neither a
// failed write nor a power cut destroys the previous complete file. A final file that the user
// made read-only is left as it is. A failure goes to the run's write report with the system's
// reason, and the temporary file is removed on every failure path.
class OutputFile {
public:
    OutputFile(std::string path, WriteReport& report);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return text_; }
    // Puts the text in place under the final name. Returns whether the file is in place; a
    // second call answers as the first did.
    bool commit();

private:
    std::string path_;
    WriteReport& report_;
    std::ostringstream text_;
    bool done_ = false;
    bool written_ = false;
};

// Writes `text` as the whole file `path` (as OutputFile does); returns whether it is in place.
bool writeWholeFile(const std::string& path, std::string_view text, WriteReport& report);

// Twelve random letters and digits for a temporary name: not derived from the process id, so
// that runs in different process-id namespaces sharing one folder do not meet.
std::string randomNamePart();

// A new folder `prefix` + randomNamePart() in `parent` (another name is drawn while one is
// taken). A folder the system refuses stops with a RunError (data status) naming it and the
// reason; so does a parent in which a hundred names were all taken.
std::filesystem::path createTemporaryFolder(const std::filesystem::path& parent,
                                            std::string_view prefix);
