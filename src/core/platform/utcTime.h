#pragma once

#include <ctime>

namespace platform {

// The calendar time of `time` in UTC (gmtime_r, gmtime_s on Windows).
std::tm utcTime(std::time_t time);

} // namespace platform
