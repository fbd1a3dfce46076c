#pragma once

#include <cstring>

// Four floats computed side by side: every lane's addition, multiplication and comparison is
// exactly the float operation on its own (IEEE single precision, no contraction), so a lane
// holds the value the scalar code would compute. A comparison gives a mask of four ints, -1
// where it holds and 0 where it fails (also for not-a-number).
using Lanes4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

// Four consecutive floats from `p` (no alignment needed).
inline Lanes4 loadLanes(const float* p) {
    Lanes4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Lanes4 broadcast(float x) {
    return Lanes4{x, x, x, x};
}

inline bool anyLane(Mask4 m) {
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}
