#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The separator of the folders in a path as the system writes it: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char pathSeparator = '\\';
#else
inline constexpr char pathSeparator = '/';
#endif

// The file or folder that the UTF-8 path `utf8` names, as the system's file functions take it:
// on Windows its wide form (UTF-16), with every "/" made a "\", since the system takes no "/"
// in a path of the \\?\ form; elsewhere its bytes as they are.
std::filesystem::path systemPath(std::string_view utf8);

// Why the system takes the UTF-8 path `utf8` for the name of no file at all, whatever the disk
// holds; empty where it takes it. Windows: a path of the \\?\ form with a "/" in it, which the
// system takes as written, where "/" separates nothing (the programs join the parts of a case
// folder's paths with "/"); a path too long for the system while long paths are not enabled.
// Nothing elsewhere.
std::string systemRefusal(std::string_view utf8);

// Whether the system takes paths of 260 characters (Windows' MAX_PATH) and more in this process
// without the \\?\ form. Windows: what RtlAreLongPathsEnabled says (Windows 10 version 1607 and
// later: the executable's manifest declares it long-path aware and the machine has long paths
// enabled); true where the system cannot say (Wine takes long paths). True elsewhere.
bool longPathsEnabled();

} // namespace platform
