// Validates the fields stage on synthetic maps with known truth and prints the accuracy table of
// the README and the robustness table:
//
//   validate_fields [--cases N] [--seed S] [--work DIR] [--smooth W] [--cut MS] [--no-engine]
//                   [--scenarios a,b,...] [--csv PATH] [--margin MS] [--case K]
//
// The accuracy table's scenarios (sphere-focal, atrium-slow, atrium-block, atrium-two,
// sphere-orifice, sphere-line; truth.h) are measured in the process with the maps layer and,
// for the ranking, through the engine run on the case folder. The robustness scenarios
// (ventricle-focal, ventricle-reentry, atrium-reentry, clinical-defects, reference-seam,
// focal-cycle, random-small; scenarios.h) stand for what clinical maps and meshes bring: mesh
// defects, reentry with a bystander obstacle, displaced and stacked points, a reference seam,
// short and long cycles, small maps. They are left out of the accuracy table (which keeps the
// six scenarios it was made for); every case, of both kinds, is measured from the files of its
// engine run for the robustness table (measures.h), and --csv writes those measures per case.
// Each case folder also keeps the truth (truth_vertices.csv, truth_features.csv), which
// tools/validate/inspect_case.py reads.
//
// Every case has its own random numbers, seeded with seed * 7919 + the case number; the case
// numbers run over all scenarios in the order above, --cases per scenario (five times as many
// for random-small), whichever scenarios are chosen, so that a case is the same case in every
// selection. --case K runs case K alone (its folder is case<K+1> under --work).

#include "validate/engineRun.h"
#include "validate/measures.h"
#include "validate/random.h"
#include "validate/sampling.h"
#include "validate/scenarios.h"
#include "validate/tables.h"
#include "validate/truth.h"

#include <algorithm>
#include <args.hxx>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace validate;

int main(int argc, char** argv) {
    args::ArgumentParser parser("Validates the fields stage on synthetic maps with known truth",
                                "");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::ValueFlag<int> casesFlag(parser, "N", "Cases per scenario (default 10)", {"cases"});
    args::ValueFlag<int> seedFlag(parser, "S", "Random seed (default 1)", {"seed"});
    args::ValueFlag<std::string> workFlag(parser, "DIR", "Folder for the case folders", {"work"});
    args::ValueFlag<double> smoothFlag(parser, "W", "Smoothness weight", {"smooth"});
    args::ValueFlag<double> cutFlag(parser, "MS", "Time difference that cuts an edge", {"cut"});
    args::Flag noEngine(parser, "no-engine",
                        "Skip the engine runs (no ranking, no robustness scenarios)",
                        {"no-engine"});
    args::ValueFlag<std::string> scenariosFlag(parser, "a,b,...", "Scenarios to run (default all)",
                                               {"scenarios"});
    args::ValueFlag<std::string> csvFlag(parser, "PATH", "Robustness measures per case (CSV)",
                                         {"csv"});
    args::ValueFlag<double> marginFlag(
        parser, "MS", "Overshoot margin of the robustness table (default 10 ms)", {"margin"});
    args::ValueFlag<int> caseFlag(parser, "K", "Run case number K alone", {"case"});
    try {
        parser.ParseCLI(argc, argv);
    } catch (const args::Help&) {
        std::cout << parser;
        return 0;
    } catch (const args::Error& e) {
        std::cerr << e.what() << "\n" << parser;
        return 1;
    }
    const int perScenario = casesFlag ? args::get(casesFlag) : 10;
    const auto seed = static_cast<std::uint32_t>(seedFlag ? args::get(seedFlag) : 1);
    const fs::path work =
        workFlag ? fs::path(args::get(workFlag)) : fs::temp_directory_path() / "kavro-validate";
    const double margin = marginFlag ? args::get(marginFlag) : 10.0;
    FieldSettings settings;
    if (smoothFlag) {
        settings.smoothness = args::get(smoothFlag);
    }
    if (cutFlag) {
        settings.cutMs = args::get(cutFlag);
    }
    const bool engine = !noEngine;
    std::set<std::string> chosen;
    if (scenariosFlag) {
        std::stringstream list(args::get(scenariosFlag));
        std::string name;
        while (std::getline(list, name, ',')) {
            const bool known = std::any_of(allScenarios().begin(), allScenarios().end(),
                                           [&](const ScenarioInfo& s) { return name == s.name; });
            if (!known) {
                std::cerr << "unknown scenario: " << name << "\n";
                return 1;
            }
            chosen.insert(name);
        }
    }

    std::vector<CaseResult> results;
    std::vector<Robustness> robustness;
    std::vector<std::string> order;
    std::vector<std::string> newScenarios;
    int caseNumber = 0;
    for (const ScenarioInfo& info : allScenarios()) {
        const int count = perScenario * info.caseFactor;
        const int first = caseNumber;
        caseNumber += count;
        order.push_back(info.name);
        if (!info.accuracy) {
            newScenarios.push_back(info.name);
        }
        if (!chosen.empty() && chosen.count(info.name) == 0) {
            continue;
        }
        if (!info.accuracy && !engine) {
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const int number = first + k;
            if (caseFlag && number != args::get(caseFlag)) {
                continue;
            }
            Random rnd(seed * 7919u + static_cast<std::uint32_t>(number));
            const auto start = std::chrono::steady_clock::now();
            const fs::path root = work / ("case" + std::to_string(number + 1));
            const auto seconds = [&] {
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                    .count();
            };
            if (info.accuracy) {
                const Pattern pattern = patternOf(info.scenario);
                const Case c = makeCase(pattern, rnd);
                const Sampled s = sampleMap(c, rnd);
                CaseResult r;
                r.pattern = pattern;
                r.points = static_cast<int>(s.points.size());
                measureFields(c, s, settings, rnd, r);
                if (engine) {
                    const EngineCase e = accuracyEngineCase(c, s, number);
                    const EngineRun run = runEngine(e, settings, root);
                    if (run.status != 0) {
                        std::cerr << "engine run failed (" << run.status << ") in " << root << ": "
                                  << run.error << "\n"
                                  << run.log;
                    } else {
                        measureRanking(e, root, r);
                    }
                    robustness.push_back(measureRobustness(e, run, root, margin));
                }
                r.seconds = seconds();
                if (engine) {
                    robustness.back().seconds = r.seconds;
                }
                std::cerr << patternName(pattern) << " " << k << ": " << r.points << " points, SNR "
                          << formatted(r.snr, 1) << " (NN " << formatted(r.snrNearest, 1)
                          << "), top " << formatted(r.topDistance, 1) << " mm, false "
                          << r.falseSites << "\n";
                results.push_back(r);
            } else {
                const EngineCase e = makeRobustnessCase(info.scenario, k, number, rnd);
                const EngineRun run = runEngine(e, settings, root);
                if (run.status != 0) {
                    std::cerr << "engine run failed (" << run.status << ") in " << root << ": "
                              << run.error << "\n";
                }
                Robustness r = measureRobustness(e, run, root, margin);
                r.seconds = seconds();
                std::cerr << info.name << " " << k << " (case " << number << "): " << r.points
                          << " points, " << r.vertices << " vertices, CL "
                          << formatted(r.cycleLength, 0) << ", status " << r.status << ", read "
                          << (r.reading.empty() ? "-" : r.reading) << ", top "
                          << (r.topKind.empty() ? "-" : r.topKind) << " "
                          << formatted(r.topDistance, 1) << " mm" << (r.topRight ? " right" : "")
                          << (r.bystanderFirst ? ", bystander " + r.bystander : "")
                          << (r.topOnLine ? ", on the line of block" : "") << ", "
                          << r.warnings.size() << " warnings, " << formatted(r.seconds, 1) << " s; "
                          << e.note << "\n";
                robustness.push_back(std::move(r));
            }
        }
    }
    if (!results.empty()) {
        std::cout << "Fields validation: " << results.size() << " cases (" << perScenario
                  << " per scenario, seed " << seed << "), smoothness " << settings.smoothness
                  << ", CV errors as median relative error / median signed error / median "
                     "direction error\n\n";
        printTable(results, engine);
    }
    if (!robustness.empty()) {
        printRobustness(robustness, order, newScenarios, margin);
    }
    if (csvFlag) {
        writeCsv(robustness, args::get(csvFlag));
    }
    return 0;
}
