#pragma once

#include "log/log.h"

#include <cstdint>
#include <string>

// What a stage holds at once: memory it shares across its workers, and memory each worker holds
// beside it.
struct MemoryNeed {
    std::uint64_t shared = 0;
    std::uint64_t perWorker = 0;
};

// The workers a stage may run on within `available` bytes: `wanted`, or as many as fit, with a
// warning that says so. When not even one fits, throws a RunError (data status) that names
// `cause` and the sizes, before anything is allocated. `what` names the memory that does not fit
// (e.g. "the neighbour graph").
int workersThatFit(const MemoryNeed& need, std::uint64_t available, int wanted,
                   const std::string& what, const std::string& cause, const Log& log);

// What the fields stage holds at its peak for a map of `points` measured points on a mesh of
// `vertices`: the mesh, the matrix of the solve and its preconditioner, the fits and the fields
// (measured at 1.1 to 1.5 kB a vertex on meshes of 5,000 to 50,000 vertices with 500 to 20,000
// points; the model lies above them). A sparse direct solve, taken when conjugate gradients do
// not converge, may need more; memory that runs out there ends the run with its error.
std::uint64_t fieldsStageBytes(std::int64_t vertices, std::int64_t points);

// "On average N points lie within --distance D mm of a point": the cause of a neighbour graph's
// size, from its edge count and point count.
std::string neighbourCause(std::int64_t edges, int points, float distance);
