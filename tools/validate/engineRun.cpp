#include "engineRun.h"

#include "core/caseFiles.h"
#include "core/error.h"
#include "core/numeric.h"
#include "log/log.h"
#include "output/runContext.h"
#include "pipeline/run.h"
#include "settings/options.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <sstream>

namespace validate {

namespace fs = std::filesystem;

namespace {

void writeTruth(const EngineCase& c, const fs::path& root) {
    std::ofstream vertices(root / "truth_vertices.csv");
    vertices << "vertex,truth_ms,other_side_ms,speed_mm_per_ms,defect\n";
    for (std::size_t v = 0; v < c.mesh.points.size(); ++v) {
        const auto at = [&](const std::vector<double>& x) {
            return v < x.size() ? x[v] : std::numeric_limits<double>::quiet_NaN();
        };
        vertices << v << ',' << at(c.vertexTruth) << ',' << at(c.vertexTruthAlt) << ','
                 << at(c.vertexSpeed) << ','
                 << (v < c.defectVertex.size() && c.defectVertex[v] ? 1 : 0) << '\n';
    }
    std::ofstream features(root / "truth_features.csv");
    features << "kind,name,x,y,z,dx,dy,dz\n";
    const auto point = [&](const char* kind, const std::string& name, const Point3& p,
                           const Point3& d) {
        features << kind << ',' << name << ',' << p[0] << ',' << p[1] << ',' << p[2] << ',' << d[0]
                 << ',' << d[1] << ',' << d[2] << '\n';
    };
    for (const Point3& f : c.foci) {
        point("focus", "", f, {0, 0, 0});
    }
    if (c.hasCircuit) {
        point("circuit", c.circuit.name, c.circuit.centre, c.circuit.direction);
        for (const Axis& a : c.alsoCircuits) {
            point("circuit", a.name, a.centre, a.direction);
        }
    }
    for (const Axis& a : c.bystanders) {
        point("bystander", a.name, a.centre, a.direction);
    }
    for (const Point3& p : c.line) {
        point("line", "", p, {0, 0, 0});
    }
    for (const Point3& p : c.decoys) {
        point("decoy", "", p, {0, 0, 0});
    }
    for (const Point3& p : c.seam) {
        point("seam", "", p, {0, 0, 0});
    }
}

} // namespace

EngineRun runEngine(const EngineCase& c, const FieldSettings& settings, const fs::path& root) {
    fs::remove_all(root);
    fs::create_directories(root / "input");
    fs::create_directories(root / "output");
    const int n = static_cast<int>(c.points.size());
    {
        std::ofstream map(root / "input" / "map.txt");
        char line[160];
        for (int i = 0; i < n; ++i) {
            const Point3& p = c.points[static_cast<std::size_t>(i)];
            std::snprintf(line, sizeof line, "%d : %.3f %.3f %.3f %.2f\n", i, p[0], p[1], p[2],
                          c.times[static_cast<std::size_t>(i)]);
            map << line;
        }
        std::ofstream mesh(root / "input" / case_files::meshFile(n));
        for (std::size_t v = 0; v < c.mesh.points.size(); ++v) {
            const Point3& p = c.mesh.points[v];
            std::snprintf(line, sizeof line, "%zu : %.4f %.4f %.4f\n", v, p[0], p[1], p[2]);
            mesh << line;
        }
        if (c.withTriangles) {
            std::ofstream triangles(root / "input" / case_files::meshTriangles);
            for (const MeshTriangle& t : c.mesh.triangles) {
                triangles << t[0] << ' ' << t[1] << ' ' << t[2] << '\n';
            }
        }
    }
    Options o;
    o.pointCount = n;
    o.latFile = "map.txt";
    o.root = root.string();
    o.period = truncToInt(c.cycleLength);
    o.fieldSettings = settings;
    MemorySink sink;
    const Log log(sink);
    WriteReport writes(log);
    EngineRun run;
    // The statuses of the engine's own main for a run that stops on an error.
    try {
        run.status = runAnalysis(o, RunContext{o.root, log, writes}, {"validate_fields"});
    } catch (const RunError& e) {
        run.status = e.status();
        run.error = e.what();
    } catch (const std::exception& e) {
        run.status = exitData;
        run.error = e.what();
    }
    run.log = sink.text();
    std::istringstream lines(run.log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("[WARNING]", 0) == 0) {
            run.warnings.push_back(line);
        }
    }
    writeTruth(c, root);
    return run;
}

} // namespace validate
