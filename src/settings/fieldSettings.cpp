#include "settings/fieldSettings.h"

std::string_view meshVelocityName(MeshVelocity method) {
    return method == MeshVelocity::mesh ? "mesh" : "fit";
}
