#include "pipeline/stageObserver.h"

#include "core/error.h"

#include <string>

void outOfMemoryIn(std::string_view stage) {
    throw RunError("Out of memory in the stage \"" + std::string(stage) +
                       "\": the run needs more memory than the machine gives it (see --max-memory)",
                   exitData);
}
