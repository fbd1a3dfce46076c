#pragma once

namespace platform {

// Makes standard output and standard error pass every byte as written, so that a program's
// console text is the same on every system: Windows would otherwise turn each "\n" into
// "\r\n" (its console shows a plain "\n" as a line end all the same). Nothing to do on POSIX.
// Call it first thing in main, before anything is written.
void passConsoleBytesUnchanged();

} // namespace platform
