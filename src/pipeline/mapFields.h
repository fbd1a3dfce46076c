#pragma once

#include "input/triangleFile.h"
#include "maps/fieldsStage.h"
#include "output/runContext.h"
#include "pipeline/stageObserver.h"

#include <optional>
#include <vector>

// The triangles of the case's mesh (ROOT/input/mesh_triangles.txt, written by kavro-import), or
// nothing for a case without them. A faulty file stops the run (RunError naming file and line).
std::optional<std::vector<MeshTriangle>> readMeshTriangles(const RunContext& run, int vertexCount);

// The fields stage of the analysed time t: computes the fields ("fields"), writes
// fields_t<t>.csv, cv_points_t<t>.csv, sources_t<t>.csv and summary.json ("writing"), and logs
// what it did and the "Top source:" line. A window of a time series (`window`) puts its keys of
// summary.json into the entry of its time and names its time in the two lines.
void runFieldsStage(const RunContext& run, int t, const FieldsInput& in, const FieldSettings& s,
                    StageObserver* observer, bool window = false);
