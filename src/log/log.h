#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Console logging. Every message is a level tag, the message text with its placeholders filled
// and a line end, written to standard output in one write so that lines of different threads
// never mix. Placeholders are the literal three-character sequences "%%i" (an int), "%%f" (a
// number with two decimals, cut rather than rounded) and "%%s" (a text inserted unscanned).

enum PRIORITY_LEVELS : unsigned {
    DEBUG_ = 0,
    INFO_ = 1,
    KAVROLOG_ = 2,
    WARNING_ = 3,
    ERROR_ = 4,
    CRITICAL_ = 5,
};

// Threshold of the levels that are printed: a message prints when its level is at least this.
inline constexpr unsigned PRIORITY = 0;

// One argument of a log call: an integer, a floating-point number or a text.
class LogArg {
public:
    template <std::integral T>
    LogArg(T value) : value_(static_cast<long long>(value)) {}
    template <std::floating_point T>
    LogArg(T value) : value_(static_cast<double>(value)) {}
    LogArg(const char* text) : value_(std::string(text != nullptr ? text : "")) {}
    LogArg(const std::string& text) : value_(text) {}
    LogArg(std::string_view text) : value_(std::string(text)) {}

    // The text inserted for the placeholder symbol `symbol` ('i', 'f' or 's').
    std::string render(char symbol) const;

private:
    std::variant<long long, double, std::string> value_;
};

// `number` as "%f" text (six decimals) cut after the `precision`-th decimal, without a second
// rounding. Non-finite values keep their "%f" text ("nan", "-nan", "inf", "-inf").
std::string convert(double number, int precision);

// The composed text `msg` with its placeholders filled from `args`; an unknown placeholder
// symbol turns the whole text into "Unexpected parameter symbol\n". A placeholder without an
// argument left inserts nothing.
std::string expandPlaceholders(const std::string& msg, std::span<const LogArg> args);

// Expands the placeholders of the composed text and writes it to standard output in one write.
void display_msg(std::string msg, std::span<const LogArg> args);

// Writes `text` to standard output in one write, as it stands.
void writeConsole(std::string_view text);

namespace logging_detail {
void log(PRIORITY_LEVELS level, std::string_view tag, const std::string& msg,
         std::initializer_list<LogArg> args);
}

template <typename... Args>
void DEBUG(std::string msg, const Args&... args) {
    logging_detail::log(DEBUG_, "[DEBUG] ", msg, {LogArg(args)...});
}
template <typename... Args>
void INFO(std::string msg, const Args&... args) {
    logging_detail::log(INFO_, "[INFO] ", msg, {LogArg(args)...});
}
// A stage heading; a message that holds a carriage return ends with "\r" instead of "\n".
template <typename... Args>
void KAVROLOG(std::string msg, const Args&... args) {
    logging_detail::log(KAVROLOG_, "[KAVRO] ", msg, {LogArg(args)...});
}
template <typename... Args>
void WARNING(std::string msg, const Args&... args) {
    logging_detail::log(WARNING_, "[WARNING] ", msg, {LogArg(args)...});
}
template <typename... Args>
void ERROR(std::string msg, const Args&... args) {
    logging_detail::log(ERROR_, "[ERROR] ", msg, {LogArg(args)...});
}
template <typename... Args>
void CRITICAL(std::string msg, const Args&... args) {
    logging_detail::log(CRITICAL_, "[CRITICAL] ", msg, {LogArg(args)...});
}

// A progress line that the next one overwrites: "[PROCESS] msg value/max" and a carriage
// return. The message is not scanned for placeholders.
void PROCESS(std::string msg, int value, int max);
