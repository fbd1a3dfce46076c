#include "log/log.h"

#include "core/numeric.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char* const unexpectedSymbol = "Unexpected parameter symbol\n";

std::string printfText(const char* format, double number) {
    const int length = std::snprintf(nullptr, 0, format, number);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, number);
    return text;
}

std::string_view tagOf(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "[DEBUG] ";
    case LogLevel::Info:
        return "[INFO] ";
    case LogLevel::Stage:
        return "[KAVRO] ";
    case LogLevel::Warning:
        return "[WARNING] ";
    case LogLevel::Error:
        return "[ERROR] ";
    case LogLevel::Critical:
        return "[CRITICAL] ";
    }
    return "";
}

} // namespace

void StandardOutputSink::write(std::string_view text) {
    // One call on the locked standard output stream: a message is never split by another
    // thread's message.
    const bool whole = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (!whole || std::fflush(stdout) != 0) {
        failed_.store(true);
    }
}

void MemorySink::write(std::string_view text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
}

std::string MemorySink::text() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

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
    // Spelled out here: the C libraries differ on the sign of a NaN (Windows drops it).
    if (std::isnan(number)) {
        return std::signbit(number) ? "-nan" : "nan";
    }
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

std::string expandPlaceholders(std::string_view msg, std::span<const LogArg> args) {
    std::string out;
    out.reserve(msg.size() + 16);
    std::size_t nextArg = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = msg.find("%%", pos);
        if (found == std::string_view::npos || found + 2 >= msg.size()) {
            out.append(msg.substr(pos));
            return out;
        }
        const char symbol = msg[found + 2];
        if (symbol != 'i' && symbol != 'f' && symbol != 's') {
            return unexpectedSymbol;
        }
        out.append(msg.substr(pos, found - pos));
        if (nextArg < args.size()) {
            out += args[nextArg++].render(symbol);
        }
        pos = found + 3;
    }
}

void Log::message(LogLevel level, std::string_view msg, std::initializer_list<LogArg> args) const {
    const std::string_view tag = tagOf(level);
    std::string composed;
    composed.reserve(tag.size() + msg.size() + 1);
    composed.append(tag);
    composed.append(msg);
    const bool carriageReturn =
        level == LogLevel::Stage && msg.find('\r') != std::string_view::npos;
    composed.push_back(carriageReturn ? '\r' : '\n');
    sink_->write(expandPlaceholders(composed, std::span<const LogArg>(args.begin(), args.size())));
}

void Log::progress(std::string_view msg, int value, int max) const {
    std::string text = "[PROCESS] ";
    text += msg;
    text += ' ';
    text += std::to_string(value);
    text += '/';
    text += std::to_string(max);
    text += '\r';
    sink_->write(text);
}

void Log::done(std::string_view what, long long doneCount, long long total) const {
    std::string text = "[PROCESS] ";
    text += what;
    text += ' ';
    text += std::to_string(doneCount);
    text += " of ";
    text += std::to_string(total);
    text += '\r';
    sink_->write(text);
}
