#include "output/runRecord.h"

#include "core/error.h"
#include "core/platform/sha256.h"
#include "core/platform/utcTime.h"
#include "core/systemError.h"
#include "output/outputFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using nlohmann::ordered_json;

std::string recordPath(const std::string& outputFolder) {
    return (std::filesystem::path(outputFolder) / RunRecord::fileName).string();
}

[[noreturn]] void malformed(const std::string& file, const std::string& what) {
    throw RunError("The run record " + file + " cannot be read: " + what, exitData);
}

bool isSha256Hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The SHA-256 of the listed file `name` as the record gives it, else of the file in the folder
// now; empty (with a warning) when it cannot be read or hashed.
std::string sha256Of(const std::string& outputFolder, const RunRecord& record,
                     const std::string& name, const Log& log) {
    if (const auto given = record.sha256.find(name); given != record.sha256.end()) {
        return given->second;
    }
    // A file outside the folder is listed by its whole path (filesOf).
    const std::filesystem::path listed(name);
    const std::string path =
        listed.is_absolute() ? name : (std::filesystem::path(outputFolder) / listed).string();
    try {
        return readFileContent(path).sha256;
    } catch (const std::exception& e) {
        log.warning("%%s: the run record lists %%s without its SHA-256", e.what(), name);
        return "";
    }
}

} // namespace

FileContent readFileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw RunError("Unable to open file: " + path + " (" + lastSystemReason() + ")", exitData);
    }
    FileContent content;
    platform::Sha256 hash;
    std::array<char, 1 << 16> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        const std::string_view piece(buffer.data(), got);
        content.bytes += got;
        content.lines += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        hash.add(piece);
    }
    if (in.bad()) {
        throw RunError("Unable to read file: " + path + " (" + lastSystemReason() + ")", exitData);
    }
    content.sha256 = hash.hex();
    return content;
}

std::string utcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm utc = platform::utcTime(now);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::vector<WrittenFile> filesOf(const WriteReport& report, const std::string& outputFolder) {
    std::map<std::string, WrittenFile> last;
    const std::filesystem::path folder(outputFolder);
    for (WrittenFile file : report.writtenFiles()) {
        std::filesystem::path path(file.path);
        std::string name = path.lexically_relative(folder).generic_string();
        if (name.empty() || name.starts_with("..")) {
            name = path.generic_string();
        }
        file.path = name;
        last[name] = std::move(file);
    }
    std::vector<WrittenFile> files;
    files.reserve(last.size());
    for (auto& [name, file] : last) {
        files.push_back(std::move(file));
    }
    return files;
}

bool writeRunRecord(const std::string& outputFolder, const RunRecord& record, const Log& log) {
    ordered_json json;
    json["schema"] = RunRecord::schema;
    json["program"] = record.program;
    json["version"] = record.version;
    json["command_line"] = record.commandLine;
    json["started"] = record.started;
    json["finished"] = record.finished.empty() ? ordered_json() : ordered_json(record.finished);
    json["status"] = record.status;
    json["exit_status"] = record.exitStatus;
    if (!record.error.empty()) {
        json["error"] = record.error;
    }
    json["threads"] = record.threads;
    json["settings"] = ordered_json::parse(record.settings);
    ordered_json files = ordered_json::array();
    for (const WrittenFile& file : record.files) {
        ordered_json entry = {{"name", file.path}, {"bytes", file.bytes}, {"lines", file.lines}};
        if (std::string sha256 = sha256Of(outputFolder, record, file.path, log); !sha256.empty()) {
            entry["sha256"] = std::move(sha256);
        }
        files.push_back(std::move(entry));
    }
    json["files"] = files;
    // The record is not itself among the files it lists: it has a report of its own.
    WriteReport own(log);
    return writeWholeFile(recordPath(outputFolder), json.dump(2) + "\n", own);
}

std::optional<RunRecord> readRunRecord(const std::string& outputFolder) {
    const std::string file = recordPath(outputFolder);
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        malformed(file, "it cannot be opened");
    }
    ordered_json json;
    try {
        json = ordered_json::parse(text.str());
    } catch (const ordered_json::parse_error& e) {
        malformed(file, std::string("it is not JSON (") + e.what() + ")");
    }
    try {
        if (json.at("schema").get<int>() != RunRecord::schema) {
            malformed(file, "its schema is not " + std::to_string(RunRecord::schema));
        }
        RunRecord record;
        record.program = json.at("program").get<std::string>();
        record.version = json.at("version").get<std::string>();
        record.commandLine = json.at("command_line").get<std::vector<std::string>>();
        record.started = json.at("started").get<std::string>();
        record.finished = json.at("finished").is_null() ? "" : json["finished"].get<std::string>();
        record.status = json.at("status").get<std::string>();
        record.exitStatus = json.at("exit_status").get<int>();
        record.error = json.value("error", std::string());
        // Records of earlier versions do not say.
        record.threads = json.value("threads", 0);
        const ordered_json& settings = json.at("settings");
        if (!settings.is_object()) {
            malformed(file, "its settings are not an object");
        }
        record.settings = settings.dump();
        for (const ordered_json& entry : json.at("files")) {
            // A size or line count that is no whole number of the machine's range (a float such
            // as 1e30) would convert to a wrong count.
            const auto count = [&](const char* key) {
                const ordered_json& value = entry.at(key);
                if (!value.is_number_unsigned()) {
                    malformed(file, "the " + std::string(key) + " it gives " +
                                        entry.at("name").get<std::string>() +
                                        " is not a whole number of the range of a file's size");
                }
                return value.get<std::size_t>();
            };
            record.files.push_back(
                {entry.at("name").get<std::string>(), count("bytes"), count("lines")});
            // Records of earlier versions list no SHA-256.
            if (entry.contains("sha256")) {
                const std::string& name = record.files.back().path;
                std::string sha256 = entry.at("sha256").get<std::string>();
                if (!isSha256Hex(sha256)) {
                    malformed(file, "the SHA-256 it gives " + name +
                                        " is not 64 lower-case hexadecimal digits");
                }
                record.sha256[name] = std::move(sha256);
            }
        }
        return record;
    } catch (const ordered_json::exception& e) {
        malformed(file,
                  std::string("it does not have the form of a run record (") + e.what() + ")");
    }
}
