#include "front/midpointTable.h"

#include "core/parallel.h"

#include <algorithm>

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

MidpointTable::MidpointTable(const Array2D<float>& mesh, int meshCount, const Graph& graph,
                             int count, const std::function<EdgeMidpoints(int, int)>& answer)
    : mesh_(&mesh), meshCount_(meshCount), start_(at(std::max(count, 0)) + 1, 0) {
    for (int i = 0; i < count; ++i) {
        for (const Graph::Edge& edge : graph.edgeRow(i)) {
            targets_.push_back(edge.target);
        }
        const auto row = targets_.begin() + static_cast<std::ptrdiff_t>(start_[at(i)]);
        std::sort(row, targets_.end());
        targets_.erase(std::unique(row, targets_.end()), targets_.end());
        start_[at(i) + 1] = targets_.size();
    }
    answers_.resize(targets_.size());
    parallelFor(count, 16, [&](std::int64_t k) {
        const auto i = static_cast<int>(k);
        for (std::size_t e = start_[at(i)]; e < start_[at(i) + 1]; ++e) {
            answers_[e] = answer(i, targets_[e]);
        }
    });
}

const EdgeMidpoints* MidpointTable::find(int i, int j) const {
    if (i < 0 || at(i) + 1 >= start_.size()) {
        return nullptr;
    }
    const auto first = targets_.begin() + static_cast<std::ptrdiff_t>(start_[at(i)]);
    const auto last = targets_.begin() + static_cast<std::ptrdiff_t>(start_[at(i) + 1]);
    const auto found = std::lower_bound(first, last, j);
    if (found == last || *found != j) {
        return nullptr;
    }
    return &answers_[static_cast<std::size_t>(found - targets_.begin())];
}
