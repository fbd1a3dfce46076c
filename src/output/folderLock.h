#pragma once

#include "core/caseFiles.h"
#include "core/platform/fileLock.h"

#include <string>

// An exclusive advisory lock on a case's output folder for the whole of a run, an import or an
// export, so that two of them never mix their files in one folder. The lock is taken on the
// file "kavro.lock" in the folder (created when missing, never through a link; see
// platform::FileLock), which also holds between processes of different process-id namespaces on
// one machine; the file is left in place. The lock goes with the object (or with the process).
class FolderLock {
public:
    // Takes the lock on `folder` at once or throws a RunError (data status) naming the folder
    // and that another run holds it; a lock file that cannot be created or locked for another
    // reason is reported with the system's reason.
    explicit FolderLock(const std::string& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // The name of the lock file inside the folder.
    static constexpr const char* fileName = case_files::folderLock.data();

private:
    platform::FileLock lock_;
};

// Removes the temporary files that a run of this program killed before it put them in place
// left in `folder` ("<name>.tmp-" and twelve letters or digits). Call it only with the folder's
// lock held. Returns how many were removed.
int removeLeftoverTemporaries(const std::string& folder);
