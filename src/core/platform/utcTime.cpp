#include "core/platform/utcTime.h"

namespace platform {

std::tm utcTime(std::time_t time) {
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &time);
#else
    gmtime_r(&time, &utc);
#endif
    return utc;
}

} // namespace platform
