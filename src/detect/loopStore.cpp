#include "detect/loopStore.h"

#include "core/geometry.h"

void LoopStore::append(const Loop& loop) {
    const int s = size();
    loops_.back() = loop;
    loops_.emplace_back();
    centres_.place(s, loop.getCore().data());
}

void LoopStore::replace(int s, const Loop& loop) {
    loops_[static_cast<std::size_t>(s)] = loop;
    centres_.place(s, loop.getCore().data());
}

int LoopStore::firstWithin(const Vec3& centre, float radius) const {
    int first = -1;
    centres_.visitCandidates(centre.data(), radius, [&](int s, const float* core) {
        if ((first == -1 || s < first) && euclideanDistance(core, centre.data()) < radius) {
            first = s;
        }
        return true;
    });
    return first;
}
