#pragma once

#include "core/arrays.h"

#include <vector>

// The display fields of one front build on the mesh, one entry per mesh vertex (#V).
struct MeshFields {
    // Activation time in ms; -1 where none was set, NaN on scar.
    std::vector<float> times;
    // Conduction speed in mm/ms, 0 where none was set.
    std::vector<float> speeds;
    // #V by 3: the propagation direction, not normalised; 0 where there is none.
    Array2D<float> directions;
    // 1 where propagation turns sharply ahead (a ROC key), -1 elsewhere; empty for a build
    // without the turn scan (the loop band).
    std::vector<int> rocKeys;

    int count() const { return static_cast<int>(times.size()); }
};
