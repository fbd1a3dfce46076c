#pragma once

#include <array>
#include <cstddef>
#include <fstream>
#include <string>

// The longest line an input file may hold, line end not counted: far beyond any line of a map,
// a mesh or a triangle file, and a bound on the memory one line can take.
inline constexpr std::size_t maxLineBytes = std::size_t{16} << 20;

// An input file of the engine, read line by line as bytes (a line keeps a carriage return
// before its line feed; every system reads the same lines).
//
// Only a regular file, or a link to one, is opened. A folder, a named pipe, a device or a socket
// is refused before anything is read from it: a pipe nobody writes to would hold the run for
// ever, and a device such as /dev/zero would feed it one endless line.
class InputFile {
public:
    explicit InputFile(std::string file);

    const std::string& name() const { return file_; }
    // Whether the file is open for reading; reason() says why not.
    bool isOpen() const { return open_; }
    // Why the file is not open: the system's words ("No such file or directory", "Permission
    // denied", "Is a directory") or the kind of file it is ("a named pipe, not a regular file").
    const std::string& reason() const { return reason_; }
    // "Unable to open file: FILE (REASON)", the message of a file that is not open.
    std::string unableToOpen() const;

    // Reads the next line into `line`, without its line feed; false at the end of the file (a
    // last line without a line feed is a line, the empty rest after a final line feed is not).
    // A line longer than maxLineBytes, or a read the system fails, stops the run with a RunError
    // (data status) naming the file, and the line where there is one. Memory running out while a
    // line is read is not caught: the std::bad_alloc reaches the caller.
    bool nextLine(std::string& line);
    // The lines read so far.
    int lineNumber() const { return lineNumber_; }

private:
    std::string file_;
    std::ifstream in_;
    std::array<char, 4096> piece_{};
    bool open_ = false;
    std::string reason_;
    int lineNumber_ = 0;
};
