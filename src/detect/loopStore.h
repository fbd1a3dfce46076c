#pragma once

#include "core/dynamicGrid.h"
#include "detect/loop.h"

#include <span>
#include <vector>

// The loops a detector has accepted, in store order, always followed by one empty record, and
// without a fixed capacity. It answers the duplicate question of loop acceptance, "the first
// stored loop whose centre lies closer than a radius to this centre", through a DynamicGrid of
// the centres in cells of edge 1, the radius the detectors ask with: only the stored loops near
// the centre are tested, so thousands of them cost no scan of the store. The answer is the one a
// scan of the records in store order with euclideanDistance gives, for every radius: the
// lowest store index among the candidates that pass that test.
class LoopStore {
public:
    LoopStore() : loops_(1), centres_(1.0f) {}

    int size() const { return static_cast<int>(loops_.size()) - 1; }
    // The stored records followed by the empty record that ends the list.
    const std::vector<Loop>& list() const { return loops_; }
    const Loop& at(int s) const { return loops_[static_cast<std::size_t>(s)]; }

    void append(const Loop& loop);
    // Puts `loop` in place of record s.
    void replace(int s, const Loop& loop);
    void updateAmount(int s) { loops_[static_cast<std::size_t>(s)].updateAmount(); }

    // The index of the first stored record whose centre lies at a distance below `radius` from
    // `centre`, or -1.
    int firstWithin(const Vec3& centre, float radius) const;

private:
    std::vector<Loop> loops_;
    // The centres of the stored records, under their store index.
    DynamicGrid centres_;
};
