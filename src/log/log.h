#pragma once

#include <atomic>
#include <concepts>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The console log of a run. Every message is a level tag, the message text with its
// placeholders filled and a line end, handed to the log's sink as one piece so that lines of
// different threads never mix. Placeholders are the literal three-character sequences "%%i" (an
// int), "%%f" (a number with two decimals, cut rather than rounded) and "%%s" (a text inserted
// unscanned).

// Where the messages of a log go. write() receives one whole message at a time, from any
// thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Standard output, one write per message, flushed at once so that a reader at the other end of
// a pipe sees every line as it comes and a killed run keeps what it logged.
class StandardOutputSink final : public LogSink {
public:
    void write(std::string_view text) override;
    // Whether a message could not be written whole (a full disk or a closed pipe).
    bool failed() const { return failed_.load(); }

private:
    std::atomic<bool> failed_{false};
};

// Keeps every message in memory, in the order they arrive: for tests, and for callers that want
// the lines of a run.
class MemorySink final : public LogSink {
public:
    void write(std::string_view text) override;
    std::string text() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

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
std::string expandPlaceholders(std::string_view msg, std::span<const LogArg> args);

// The levels, lowest first.
enum class LogLevel : unsigned { Debug, Info, Stage, Warning, Error, Critical };

// A log over a sink the caller owns, which must outlive it. A Log is a small handle: pass it by
// const reference; logging does not change it.
class Log {
public:
    explicit Log(LogSink& sink) : sink_(&sink) {}

    template <typename... Args>
    void debug(std::string_view msg, const Args&... args) const {
        message(LogLevel::Debug, msg, {LogArg(args)...});
    }
    template <typename... Args>
    void info(std::string_view msg, const Args&... args) const {
        message(LogLevel::Info, msg, {LogArg(args)...});
    }
    // A stage heading, tagged "[KAVRO]"; a message that holds a carriage return ends with "\r"
    // instead of "\n".
    template <typename... Args>
    void stage(std::string_view msg, const Args&... args) const {
        message(LogLevel::Stage, msg, {LogArg(args)...});
    }
    template <typename... Args>
    void warning(std::string_view msg, const Args&... args) const {
        message(LogLevel::Warning, msg, {LogArg(args)...});
    }
    template <typename... Args>
    void error(std::string_view msg, const Args&... args) const {
        message(LogLevel::Error, msg, {LogArg(args)...});
    }
    template <typename... Args>
    void critical(std::string_view msg, const Args&... args) const {
        message(LogLevel::Critical, msg, {LogArg(args)...});
    }

    // A progress line that the next one overwrites: "[PROCESS] msg value/max" and a carriage
    // return. The message is not scanned for placeholders.
    void progress(std::string_view msg, int value, int max) const;
    // A progress line of work done in pieces: "[PROCESS] <what> <done> of <total>" and a
    // carriage return.
    void done(std::string_view what, long long doneCount, long long total) const;
    // `text` as it stands, without tag or line end.
    void text(std::string_view text) const { sink_->write(text); }

private:
    void message(LogLevel level, std::string_view msg, std::initializer_list<LogArg> args) const;

    LogSink* sink_;
};
