#pragma once

#include "launcher/host.h"

#include <map>
#include <string>
#include <vector>

namespace launcher_testing {

// A host that runs nothing: it answers with the system name and bundle it is given, records
// every command ("run COMMAND", with " in FOLDER" when a folder is given, "probe COMMAND" or
// "capture COMMAND"), every environment variable offered ("offer NAME=VALUE") and every hold of
// the window ("hold window"), and answers each command with the status chosen for it (0 unless
// chosen otherwise); what it is told to say goes into `said`, errors into `saidError`, each
// message with a line end.
class RecordingHost : public launcher::Host {
public:
    std::string name = std::string(launcher::linuxName);
    launcher::Bundle packagedIn;
    std::filesystem::path engineBeside;
    std::map<std::string, int> statusOf;
    launcher::ShellOutput lookup{0, "/usr/local/bin/python3\n"};
    std::vector<std::string> calls;

    std::string systemName() const override { return name; }
    launcher::Bundle bundle() const override { return packagedIn; }
    std::filesystem::path engineBesideProgram() const override { return engineBeside; }
    void offerVariable(const char* variable, const std::string& value) override {
        calls.push_back(std::string("offer ") + variable + "=" + value);
    }
    int run(const std::string& commandLine, const std::filesystem::path& workingFolder) override {
        calls.push_back("run " + commandLine +
                        (workingFolder.empty() ? "" : " in " + workingFolder.string()));
        const auto chosen = statusOf.find(commandLine);
        return chosen == statusOf.end() ? 0 : chosen->second;
    }
    int probe(const std::string& commandLine) override {
        calls.push_back("probe " + commandLine);
        return statusOf.contains(commandLine) ? statusOf.at(commandLine) : 0;
    }
    launcher::ShellOutput capture(const std::string& commandLine) override {
        calls.push_back("capture " + commandLine);
        return lookup;
    }
    bool say(std::string_view text) override {
        said += text;
        said += '\n';
        return true;
    }
    bool sayError(std::string_view text) override {
        saidError += text;
        saidError += '\n';
        return true;
    }
    void holdWindow() override { calls.push_back("hold window"); }
    bool frontEnd = true;
    bool frontEndHere() const override { return frontEnd; }
    std::string said;
    std::string saidError;
};

// A bundle at `folder`.
inline launcher::Bundle packagedAt(const std::string& folder) {
    return {true, folder};
}

} // namespace launcher_testing
