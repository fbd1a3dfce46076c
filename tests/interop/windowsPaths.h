#pragma once

#include <gtest/gtest.h>

// The messages these tests expect write the paths the interop programs print with "/" between
// the parts, and the importer's suggested engine command quoted for a POSIX shell. On Windows
// the programs join the parts with "\" and the command would need cmd.exe's quoting, so such a
// test is skipped there, saying why.
#ifdef _WIN32
#define KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES()                                                      \
    GTEST_SKIP() << "the expected paths are joined with '/', the Windows programs join them "      \
                    "with '\\' (and the suggested engine command is quoted for a POSIX shell)"
#else
#define KAVRO_SKIP_ON_WINDOWS_PATH_MESSAGES() static_cast<void>(0)
#endif
