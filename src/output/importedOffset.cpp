#include "output/importedOffset.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

std::optional<double> importedLatOffset(const RunContext& run) {
    const std::string path = run.inputPath(case_files::importRecord);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const nlohmann::json record = nlohmann::json::parse(in, nullptr, false);
    if (record.is_object()) {
        const auto offset = record.find("lat_offset_ms");
        if (offset != record.end() && offset->is_number() && std::isfinite(offset->get<double>())) {
            return offset->get<double>();
        }
    }
    run.log.warning("The import record %%s holds no LAT offset (lat_offset_ms): times are shown "
                    "as analysed",
                    path);
    return std::nullopt;
}
