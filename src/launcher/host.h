#pragma once

#include "launcher/platform.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// What the launcher programs ask of the machine they run on: the system's name, the bundle
// around the program, the command shell, and a place to show their messages. `NativeHost`
// answers for the real machine; tests answer with a host of their own, so that every system's
// branch runs anywhere.
class Host {
public:
    virtual ~Host() = default;

    virtual std::string systemName() const = 0;
    virtual Bundle bundle() const = 0;
    // The engine beside the program when it does not run from a bundle (see `engineBeside`).
    virtual std::filesystem::path engineBesideProgram() const = 0;
    // Sets the environment variable `name` to `value` for the commands run after this call,
    // unless the environment already gives it a value: the user's choice stands.
    virtual void offerVariable(const char* name, const std::string& value) = 0;
    // Runs `commandLine` through the shell, in `workingFolder` or, when that is empty, in the
    // current folder, and returns its exit status (see `runShell`).
    virtual int run(const std::string& commandLine, const std::filesystem::path& workingFolder) = 0;
    // Runs `commandLine` through the shell in the current folder with its output and error
    // discarded, and returns its exit status: a question to the machine that the user does not
    // see.
    virtual int probe(const std::string& commandLine) = 0;
    // Runs `commandLine` through the shell in the current folder and collects its output.
    virtual ShellOutput capture(const std::string& commandLine) = 0;
    // Shows `text` to the user as one message, with a line end; `sayError` for a message about
    // a failure. Returns false when it could not be shown whole.
    virtual bool say(std::string_view text) = 0;
    virtual bool sayError(std::string_view text) = 0;
    // Called by a program with a console window of its own as it ends: keeps that window open
    // until the user has read it (see `NativeHost`).
    virtual void holdWindow() = 0;
    // True when the current folder holds the front end (its main.py).
    virtual bool frontEndHere() const = 0;
};

// The machine the program runs on. The bundle is looked up once, from the folder of the
// running executable.
class NativeHost : public Host {
public:
    // `argv0` is the program's first argument, used where the system cannot name the
    // executable file itself; `title` names the program on a message box.
    explicit NativeHost(const char* argv0, std::string title = "KAVRO");

    std::string systemName() const override;
    Bundle bundle() const override { return bundle_; }
    std::filesystem::path engineBesideProgram() const override { return engineBeside_; }
    void offerVariable(const char* name, const std::string& value) override;
    int run(const std::string& commandLine, const std::filesystem::path& workingFolder) override;
    // The command line with `discardOutput` after it.
    int probe(const std::string& commandLine) override;
    ShellOutput capture(const std::string& commandLine) override;
    // Standard output and standard error. Where a stream leads nowhere, as for the windowed
    // kavro.exe, the message goes to the console of the program that started this one (a
    // command prompt) and, without one, into a message box (see `chooseMessageRoute`).
    bool say(std::string_view text) override;
    bool sayError(std::string_view text) override;
    // On Windows, when the console window closes with the program (setup.exe started by a double
    // click), asks for a key and waits for it; nothing otherwise.
    void holdWindow() override;
    bool frontEndHere() const override;

private:
    bool show(std::string_view text, StandardStream stream);

    std::filesystem::path folder_;
    Bundle bundle_;
    std::filesystem::path engineBeside_;
    std::string title_;
    // The route of each stream, chosen at its first message.
    std::optional<MessageRoute> outputRoute_;
    std::optional<MessageRoute> errorRoute_;
};

} // namespace launcher
