#include "pipeline/mapFields.h"

#include "core/caseFiles.h"
#include "output/fieldFiles.h"
#include "output/runSummary.h"
#include "output/summaryFile.h"

#include <string>

std::optional<std::vector<MeshTriangle>> readMeshTriangles(const RunContext& run, int vertexCount) {
    return readTriangleFile(run.inputPath(case_files::meshTriangles), vertexCount);
}

void runFieldsStage(const RunContext& run, int t, const FieldsInput& in, const FieldSettings& s,
                    StageObserver* observer, bool window) {
    const Log& log = run.log;
    const std::string at = window ? "Time " + std::to_string(t) + ": " : std::string();
    if (window) {
        log.stage("Activation, velocity and source fields for time: %%i", t);
    } else {
        log.stage("Activation, velocity and source fields");
    }
    const FieldsResult fields = inStage(observer, "fields", [&] { return computeFields(in, s); });
    int outliers = 0;
    for (const char o : fields.outliers) {
        outliers += o ? 1 : 0;
    }
    log.info("%%sFields on %%i vertices (%%s): %%i of %%i points used, %%i outliers, %%s times, "
             "%%i edges cut, velocity by %%s",
             at, fields.mesh.vertexCount(),
             fields.mesh.hasTriangles() ? "triangles" : "nearest-neighbour graph",
             fields.usedPoints, static_cast<int>(fields.points.size()), outliers,
             fields.cycle.periodic ? "periodic" : "plain", fields.activation.cutEdges,
             meshVelocityName(fields.method));
    for (const std::string& warning : fields.warnings) {
        log.warning("%%s%%s", at, warning);
    }
    inStage(observer, "writing", [&] {
        writeFieldsFile(run, t, fields);
        writeVelocityPointsFile(run, t, fields);
        writeSourcesFile(run, t, fields);
    });
    if (run.summary != nullptr) {
        if (window) {
            run.summary->setTimeFields(t, summaryOf(t, fields, run.summary->latOffset()));
        } else {
            run.summary->setFields(summaryOf(t, fields, run.summary->latOffset()));
        }
    }
    log.text(at + topSourceLine(fields) + "\n");
}
