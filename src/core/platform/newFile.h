#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A file this process created itself, open for writing; closed when the object goes. Every
// call returns 0 or the reason of its failure as an errno value (for systemReason), the same
// numbers on every system.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path` for writing, exclusively: fails with EEXIST when anything of that name
    // exists (a file, a folder, a link, dangling or not), so that it never writes through a
    // link or into another program's file. POSIX: open with O_EXCL | O_NOFOLLOW; Windows:
    // CreateFile with CREATE_NEW. The bytes written are the file's bytes: no line-end
    // translation on any system.
    int create(const std::string& path);
    // Writes all of `data`.
    int write(std::string_view data);
    // Forces what was written to the disk (fsync, FlushFileBuffers).
    int forceToDisk();
    // Closes the file; the object can create another afterwards.
    int close();

private:
    // The system's handle: a descriptor on POSIX, a HANDLE on Windows; -1 while closed.
    std::intptr_t handle_ = -1;
};

// Renames the file `from` over `to`, replacing a file of that name in one step, and forces the
// change to the disk: POSIX: rename, then fsync on the folder (a folder that refuses it leaves
// the rename done all the same); Windows: MoveFileEx with MOVEFILE_REPLACE_EXISTING and
// MOVEFILE_WRITE_THROUGH. Returns 0 or the reason as an errno value: EBUSY where another
// program holds `to` open (Windows refuses to replace it then).
int replaceFile(const std::string& from, const std::string& to);

} // namespace platform
