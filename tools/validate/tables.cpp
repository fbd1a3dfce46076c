#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

namespace validate {

std::string formatted(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void printTable(const std::vector<CaseResult>& results, bool engine) {
    std::map<std::string, std::vector<const CaseResult*>> groups;
    for (const CaseResult& r : results) {
        groups[patternName(r.pattern)].push_back(&r);
    }
    std::vector<const CaseResult*> everything;
    for (const CaseResult& r : results) {
        everything.push_back(&r);
    }
    const auto row = [&](const std::string& name, const std::vector<const CaseResult*>& rs) {
        std::vector<double> lat, nnLat, snr, snrNn, gain, top, falses, seconds;
        std::vector<double> rel[methodCount], bias[methodCount], dir[methodCount];
        int hits = 0;
        for (const CaseResult* r : rs) {
            lat.push_back(r->latRmse);
            nnLat.push_back(r->nnRmse);
            snr.push_back(r->snr);
            snrNn.push_back(r->snrNearest);
            gain.push_back(r->snr - r->snrNearest);
            falses.push_back(r->falseSites);
            seconds.push_back(r->seconds);
            for (int m = 0; m < methodCount; ++m) {
                if (std::isfinite(r->medianRel[m])) {
                    rel[m].push_back(r->medianRel[m]);
                    bias[m].push_back(r->bias[m]);
                    dir[m].push_back(r->direction[m]);
                }
            }
            hits += r->topKindRight && r->topDistance <= 5.0 ? 1 : 0;
            top.push_back(r->topDistance);
        }
        std::cout << "| " << name << " | " << rs.size() << " | " << formatted(mean(lat), 2) << " | "
                  << formatted(mean(nnLat), 2) << " | " << formatted(mean(snr), 1) << " | "
                  << formatted(mean(snrNn), 1) << " | " << formatted(mean(gain), 1) << " |";
        for (int m = 0; m < methodCount; ++m) {
            std::cout << " " << formatted(median(rel[m]), 3) << " / "
                      << formatted(100.0 * median(bias[m]), 1) << "% / "
                      << formatted(median(dir[m]), 1) << " |";
        }
        if (engine) {
            std::cout << " " << formatted(median(top), 1) << " | "
                      << formatted(100.0 * hits / static_cast<double>(rs.size()), 0) << "% | "
                      << formatted(mean(falses), 2) << " | "
                      << formatted(*std::max_element(falses.begin(), falses.end()), 0) << " |";
        }
        std::cout << "\n";
    };
    std::cout << "| scenario | cases | LAT RMSE (ms) | NN RMSE (ms) | SNR (dB) | NN SNR (dB) | "
                 "gain (dB) |";
    for (const char* m : methodNames) {
        std::cout << " CV " << m << ": err / bias / dir (deg) |";
    }
    if (engine) {
        std::cout << " top distance (mm) | top within 5 mm | false sites / map | max |";
    }
    std::cout << "\n|---|---:|---:|---:|---:|---:|---:|";
    for (int m = 0; m < methodCount; ++m) {
        std::cout << "---:|";
    }
    if (engine) {
        std::cout << "---:|---:|---:|---:|";
    }
    std::cout << "\n";
    for (const auto& [name, rs] : groups) {
        row(name, rs);
    }
    row("all", everything);
}

namespace {

double largest(const std::vector<double>& v) {
    double m = nan;
    for (const double x : v) {
        if (std::isfinite(x)) {
            m = std::isfinite(m) ? std::max(m, x) : x;
        }
    }
    return m;
}

std::string percent(int part, std::size_t whole) {
    return whole == 0 ? "n/a" : formatted(100.0 * part / static_cast<double>(whole), 0) + "%";
}

void robustnessRow(const std::string& name, const std::vector<const Robustness*>& rs) {
    int failed = 0;
    int readRight = 0;
    int topRight = 0;
    int bystanders = 0;
    int onLine = 0;
    int tied = 0;
    int beyondMargin = 0;
    int nanVertices = 0;
    int warned = 0;
    int reported = 0;
    bool keyed = false;
    std::vector<double> falses, overshoot, speedFields, speedPoints, seam, rmse, cv;
    for (const Robustness* r : rs) {
        failed += r->status != 0 ? 1 : 0;
        readRight += r->readingRight ? 1 : 0;
        topRight += r->topRight ? 1 : 0;
        bystanders += r->bystanderFirst ? 1 : 0;
        onLine += r->topOnLine ? 1 : 0;
        tied += std::isfinite(r->bystanderScore) &&
                        (r->trueRank == 0 || r->bystanderScore >= r->trueScore)
                    ? 1
                    : 0;
        beyondMargin += r->beyondMargin;
        nanVertices += r->nanVertices;
        warned += r->warnings.empty() ? 0 : 1;
        keyed = keyed || r->earlyMeetsLate != "absent";
        if (r->earlyMeetsLate == "reported") {
            ++reported;
            if (std::isfinite(r->seamDistance)) {
                seam.push_back(r->seamDistance);
            }
        }
        falses.push_back(r->falseSites);
        overshoot.push_back(r->overshoot);
        speedFields.push_back(r->maxSpeedFields);
        speedPoints.push_back(r->maxSpeedPoints);
        if (std::isfinite(r->latRmse)) {
            rmse.push_back(r->latRmse);
        }
        if (std::isfinite(r->cvError)) {
            cv.push_back(r->cvError);
        }
    }
    std::cout << "| " << name << " | " << rs.size() << " | " << failed << " | " << readRight << "/"
              << rs.size() << " | " << percent(topRight, rs.size()) << " | " << bystanders << " | "
              << tied << " | " << onLine << " | " << formatted(mean(falses), 2) << " ("
              << formatted(largest(falses), 0) << ") | " << formatted(largest(overshoot), 1)
              << " | " << beyondMargin << " | " << formatted(largest(speedFields), 2) << " / "
              << formatted(largest(speedPoints), 2) << " | " << nanVertices << " | " << warned
              << " | " << (keyed ? percent(reported, rs.size()) : std::string("absent")) << " / "
              << formatted(median(seam), 1) << " | " << formatted(mean(rmse), 2) << " | "
              << formatted(median(cv), 3) << " |\n";
}

std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (const char ch : text) {
        q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    }
    return q + "\"";
}

} // namespace

void printRobustness(const std::vector<Robustness>& results, const std::vector<std::string>& order,
                     const std::vector<std::string>& newScenarios, double margin) {
    std::cout
        << "\nRobustness: the engine's outputs on every case (top right: a focal site within 5 "
           "mm of a true focus, or a circuit within 5 mm of the true circuit's axis; "
           "bystander first: a circuit within 5 mm of another obstacle's axis ranked first; "
           "line first: a circuit ranked first on the line of block, off every axis; "
           "overshoot: how far the mesh times of a plain map read as plain leave the range "
           "of its times; margin "
        << formatted(margin, 1)
        << " ms; early meets late: share of the maps with a report / median distance of "
           "the report to the seam; CV error: median relative speed error at the vertices "
           "within 5 mm of a point)\n\n";
    std::cout << "| scenario | cases | failed | times read right | top right | bystander first | "
                 "bystander as good | line first | "
                 "false sites / map (max) | largest overshoot (ms) | vertices beyond margin | "
                 "largest speed fields / points (mm/ms) | nan vertices | maps with warnings | "
                 "early meets late / seam distance (mm) | LAT RMSE (ms) | CV error |\n";
    std::cout << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|-"
                 "--:|\n";
    std::vector<const Robustness*> everyNew;
    for (const std::string& name : order) {
        std::vector<const Robustness*> rs;
        for (const Robustness& r : results) {
            if (r.scenario == name) {
                rs.push_back(&r);
            }
        }
        if (rs.empty()) {
            continue;
        }
        robustnessRow(name, rs);
        if (std::find(newScenarios.begin(), newScenarios.end(), name) != newScenarios.end()) {
            everyNew.insert(everyNew.end(), rs.begin(), rs.end());
        }
    }
    if (!everyNew.empty()) {
        robustnessRow("all new", everyNew);
    }
}

void writeCsv(const std::vector<Robustness>& results, const std::string& path) {
    std::ofstream out(path);
    out << "scenario,case,folder,anatomy,triangles,points,vertices,cycle_ms,truth_times,status,"
           "error,warning_count,warnings,reading,reading_right,top_kind,top_x,top_y,top_z,"
           "top_distance_mm,top_right,bystander_first,bystander,top_on_line,top_line_distance_mm,"
           "true_rank,true_score,"
           "bystander_score,sources,false_sites,decoy_sites,top_on_decoy,overshoot_ms,"
           "beyond_0,beyond_margin,max_speed_fields,max_speed_vertex,max_speed_distance_mm,"
           "max_speed_on_defect,max_speed_within_5mm,max_speed_points,nan_vertices,"
           "early_meets_late,seam_distance_mm,lat_rmse_ms,cv_error,seconds,note\n";
    for (const Robustness& r : results) {
        std::string warnings;
        for (const std::string& w : r.warnings) {
            warnings += (warnings.empty() ? "" : " | ") + w;
        }
        out << r.scenario << ',' << r.number << ',' << quoted(r.folder) << ',' << r.anatomy << ','
            << (r.triangles ? "yes" : "no") << ',' << r.points << ',' << r.vertices << ','
            << formatted(r.cycleLength, 0) << ',' << (r.periodicTruth ? "periodic" : "plain") << ','
            << r.status << ',' << quoted(r.error) << ',' << r.warnings.size() << ','
            << quoted(warnings) << ',' << r.reading << ',' << (r.readingRight ? 1 : 0) << ','
            << r.topKind << ',' << formatted(r.top[0], 2) << ',' << formatted(r.top[1], 2) << ','
            << formatted(r.top[2], 2) << ',' << formatted(r.topDistance, 2) << ','
            << (r.topRight ? 1 : 0) << ',' << (r.bystanderFirst ? 1 : 0) << ','
            << quoted(r.bystander) << ',' << (r.topOnLine ? 1 : 0) << ','
            << formatted(r.lineDistance, 2) << ',' << r.trueRank << ',' << formatted(r.trueScore, 3)
            << ',' << formatted(r.bystanderScore, 3) << ',' << r.sources << ',' << r.falseSites
            << ',' << r.decoySites << ',' << (r.topOnDecoy ? 1 : 0) << ','
            << formatted(r.overshoot, 2) << ',' << r.beyondZero << ',' << r.beyondMargin << ','
            << formatted(r.maxSpeedFields, 3) << ',' << r.maxSpeedVertex << ','
            << formatted(r.maxSpeedDistance, 2) << ',' << (r.maxSpeedOnDefect ? 1 : 0) << ','
            << formatted(r.maxSpeedNear, 3) << ',' << formatted(r.maxSpeedPoints, 3) << ','
            << r.nanVertices << ',' << r.earlyMeetsLate << ',' << formatted(r.seamDistance, 2)
            << ',' << formatted(r.latRmse, 3) << ',' << formatted(r.cvError, 4) << ','
            << formatted(r.seconds, 2) << ',' << quoted(r.note) << '\n';
    }
}

} // namespace validate
