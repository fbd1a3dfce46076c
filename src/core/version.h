#pragma once

#include <string_view>

// The project's version, as the build gives it (CMake's project version).
#ifndef KAVRO_VERSION
#error "KAVRO_VERSION is set by the build"
#endif
inline constexpr std::string_view projectVersion = KAVRO_VERSION;
