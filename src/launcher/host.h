#pragma once

#include "launcher/platform.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace launcher {

// What the launcher programs ask of the machine they run on: the system's name, the bundle
// around the program, the command shell, and the console for their messages. `NativeHost` answers
// for the real machine; tests answer with a host of their own, so that every system's branch runs
// anywhere.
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
    // Runs `commandLine` through the shell in the current folder and collects its output.
    virtual ShellOutput capture(const std::string& commandLine) = 0;
    // Shows `line` to the user, with a line end.
    virtual void say(std::string_view line) = 0;
    // True when the current folder holds the front end (its main.py).
    virtual bool frontEndHere() const = 0;
};

// The machine the program runs on. The bundle is looked up once, from the folder of the
// running executable.
class NativeHost : public Host {
public:
    // `argv0` is the program's first argument, used where the system cannot name the
    // executable file itself.
    explicit NativeHost(const char* argv0);

    std::string systemName() const override;
    Bundle bundle() const override { return bundle_; }
    std::filesystem::path engineBesideProgram() const override { return engineBeside_; }
    void offerVariable(const char* name, const std::string& value) override;
    int run(const std::string& commandLine, const std::filesystem::path& workingFolder) override;
    ShellOutput capture(const std::string& commandLine) override;
    // Standard output.
    void say(std::string_view line) override;
    bool frontEndHere() const override;

private:
    std::filesystem::path folder_;
    Bundle bundle_;
    std::filesystem::path engineBeside_;
};

} // namespace launcher
