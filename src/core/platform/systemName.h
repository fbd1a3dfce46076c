#pragma once

#include <string>
#include <string_view>

namespace platform {

// The names `operatingSystemName` gives for the systems the programs tell apart; any other
// system has a name of its own.
inline constexpr std::string_view windowsName = "Windows";
inline constexpr std::string_view macName = "Darwin";
inline constexpr std::string_view linuxName = "Linux";

// The running system's name: "Windows", or the kernel's own name elsewhere ("Linux", "Darwin",
// "FreeBSD", ...).
std::string operatingSystemName();

} // namespace platform
