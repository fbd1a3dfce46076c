#include "core/platform/systemName.h"

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace platform {

std::string operatingSystemName() {
#ifdef _WIN32
    return std::string(windowsName);
#else
    struct utsname names {};
    if (::uname(&names) != 0) {
        return "Unknown";
    }
    return names.sysname;
#endif
}

} // namespace platform
