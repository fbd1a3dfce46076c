#include "log/log.h"

#include "core/numeric.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

const char* const unexpectedSymbol = "Unexpected parameter symbol\n";

std::string printfText(const char* format, double number) {
    const int length = std::snprintf(nullptr, 0, format, number);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, number);
    return text;
}

} // namespace

std::string LogArg::render(char symbol) const {
    switch (symbol) {
    case 'i':
        if (const auto* integer = std::get_if<long long>(&value_)) {
            return std::to_string(*integer);
        }
        if (const auto* number = std::get_if<double>(&value_)) {
            return std::to_string(truncToInt(*number));
        }
        return std::get<std::string>(value_);
    case 'f':
        if (const auto* number = std::get_if<double>(&value_)) {
            return convert(*number, 2);
        }
        if (const auto* integer = std::get_if<long long>(&value_)) {
            return convert(static_cast<double>(*integer), 2);
        }
        return std::get<std::string>(value_);
    default:
        if (const auto* text = std::get_if<std::string>(&value_)) {
            return *text;
        }
        if (const auto* integer = std::get_if<long long>(&value_)) {
            return std::to_string(*integer);
        }
        return convert(std::get<double>(value_), 2);
    }
}

std::string convert(double number, int precision) {
    std::string text = printfText("%f", number);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return text;
    }
    const std::size_t keep = point + 1 + static_cast<std::size_t>(precision > 0 ? precision : 0);
    if (keep < text.size()) {
        text.resize(keep);
    }
    return text;
}

std::string expandPlaceholders(const std::string& msg, std::span<const LogArg> args) {
    std::string out;
    out.reserve(msg.size() + 16);
    std::size_t nextArg = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = msg.find("%%", pos);
        if (found == std::string::npos || found + 2 >= msg.size()) {
            out.append(msg, pos, std::string::npos);
            return out;
        }
        const char symbol = msg[found + 2];
        if (symbol != 'i' && symbol != 'f' && symbol != 's') {
            return unexpectedSymbol;
        }
        out.append(msg, pos, found - pos);
        if (nextArg < args.size()) {
            out += args[nextArg++].render(symbol);
        }
        pos = found + 3;
    }
}

void writeConsole(std::string_view text) {
    // One call on the locked standard output stream: a message is never split by another
    // thread's message.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void display_msg(std::string msg, std::span<const LogArg> args) {
    writeConsole(expandPlaceholders(msg, args));
}

namespace logging_detail {

void log(PRIORITY_LEVELS level, std::string_view tag, const std::string& msg,
         std::initializer_list<LogArg> args) {
    if (level < PRIORITY) {
        return;
    }
    std::string text;
    text.reserve(tag.size() + msg.size() + 1);
    text.append(tag);
    text.append(msg);
    const bool carriageReturn = level == KAVROLOG_ && msg.find('\r') != std::string::npos;
    text.push_back(carriageReturn ? '\r' : '\n');
    display_msg(std::move(text), std::span<const LogArg>(args.begin(), args.size()));
}

} // namespace logging_detail

void PROCESS(std::string msg, int value, int max) {
    std::string text = "[PROCESS] ";
    text += msg;
    text += ' ';
    text += std::to_string(value);
    text += '/';
    text += std::to_string(max);
    text += '\r';
    writeConsole(text);
}
