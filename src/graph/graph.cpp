#include "graph/graph.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <utility>

namespace {

// Position of `target` in a row sorted by target, or of the first entry after it.
template <typename Entry>
auto findSlot(std::vector<Entry>& row, int target) {
    if (row.empty() || row.back().target < target) {
        return row.end();
    }
    if (row.back().target == target) {
        return row.end() - 1;
    }
    return std::lower_bound(row.begin(), row.end(), target,
                            [](const Entry& e, int t) { return e.target < t; });
}

template <typename Entry>
const Entry* findEntry(const std::vector<Entry>& row, int target) {
    const auto it = std::lower_bound(row.begin(), row.end(), target,
                                     [](const Entry& e, int t) { return e.target < t; });
    return it != row.end() && it->target == target ? &*it : nullptr;
}

// The key by which sortNeighbours orders the nodes of a row.
float neighbourKey(float distance) {
    return distance > 0.0f ? distance : 1000.0f;
}

} // namespace

Graph::Graph(int size)
    : size_(std::max(size, 0)), distances_(static_cast<std::size_t>(size_)),
      edges_(static_cast<std::size_t>(size_)) {}

Graph::Graph(int size, const Array2D<float>* coord) : Graph(size) {
    coord_ = coord;
}

Graph::Graph(int size, const Array2D<float>* coord, const float* at) : Graph(size, coord) {
    at_ = at;
}

Graph::Graph(int size, const Array2D<float>* coord, const Array2D<float>* ats)
    : Graph(size, coord) {
    ats_ = ats;
}

void Graph::checkNode([[maybe_unused]] int i) const {
    assert(i >= 0 && i < size_);
}

int Graph::getEdge(int i, int j) const {
    checkNode(i);
    const Edge* e = findEntry(edges_[static_cast<std::size_t>(i)], j);
    return e != nullptr ? e->weight : 0;
}

float Graph::getDistance(int i, int j) const {
    checkNode(i);
    const Distance* d = findEntry(distances_[static_cast<std::size_t>(i)], j);
    return d != nullptr ? d->value : 0.0f;
}

std::span<const Graph::Edge> Graph::edgeRow(int n) const {
    checkNode(n);
    return edges_[static_cast<std::size_t>(n)];
}

std::span<const Graph::Distance> Graph::distanceRow(int n) const {
    checkNode(n);
    return distances_[static_cast<std::size_t>(n)];
}

void Graph::setDistance(int i, int j, float value) {
    checkNode(i);
    checkNode(j);
    auto& row = distances_[static_cast<std::size_t>(i)];
    const auto it = findSlot(row, j);
    if (it != row.end() && it->target == j) {
        it->value = value;
    } else {
        row.insert(it, Distance{j, value});
    }
}

void Graph::setDistance(int i, int j, float value, std::size_t& cursor) {
    checkNode(i);
    checkNode(j);
    auto& row = distances_[static_cast<std::size_t>(i)];
    cursor = std::min(cursor, row.size());
    if (cursor > 0 && row[cursor - 1].target >= j) {
        // Out of order: search from the start.
        cursor = static_cast<std::size_t>(findSlot(row, j) - row.begin());
    }
    while (cursor < row.size() && row[cursor].target < j) {
        ++cursor;
    }
    if (cursor < row.size() && row[cursor].target == j) {
        row[cursor].value = value;
    } else {
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(cursor), Distance{j, value});
    }
}

void Graph::setEdge(int i, int j) {
    checkNode(i);
    checkNode(j);
    auto& row = edges_[static_cast<std::size_t>(i)];
    const auto it = findSlot(row, j);
    if (it == row.end() || it->target != j) {
        row.insert(it, Edge{j, 1});
        addEdgeCount(1);
    }
}

void Graph::incrementEdge(int i, int j) {
    checkNode(i);
    checkNode(j);
    auto& row = edges_[static_cast<std::size_t>(i)];
    const auto it = findSlot(row, j);
    if (it == row.end() || it->target != j) {
        row.insert(it, Edge{j, 1});
        addEdgeCount(1);
    } else if (it->weight < INT_MAX) {
        ++it->weight;
    }
}

void Graph::setEdges(int i, std::span<const int> targets) {
    checkNode(i);
    assert(std::is_sorted(targets.begin(), targets.end()));
    if (targets.empty()) {
        return;
    }
    auto& row = edges_[static_cast<std::size_t>(i)];
    std::vector<Edge> merged;
    merged.reserve(row.size() + targets.size());
    auto old = row.begin();
    int added = 0;
    for (const int t : targets) {
        checkNode(t);
        while (old != row.end() && old->target < t) {
            merged.push_back(*old++);
        }
        if (old != row.end() && old->target == t) {
            merged.push_back(*old++);
        } else {
            merged.push_back(Edge{t, 1});
            ++added;
        }
    }
    merged.insert(merged.end(), old, row.end());
    row = std::move(merged);
    addEdgeCount(added);
}

void Graph::removeEdge(int i, int j) {
    checkNode(i);
    auto& row = edges_[static_cast<std::size_t>(i)];
    const auto it = findSlot(row, j);
    if (it != row.end() && it->target == j) {
        row.erase(it);
        addEdgeCount(-1);
    }
}

void Graph::addEdgeCount(int amount) {
    const std::int64_t sum = static_cast<std::int64_t>(edgeCount_) + amount;
    edgeCount_ = static_cast<int>(std::clamp<std::int64_t>(sum, INT_MIN, INT_MAX));
}

void Graph::reserveRow(int i, int distances, int edges) {
    checkNode(i);
    distances_[static_cast<std::size_t>(i)].reserve(
        static_cast<std::size_t>(std::max(distances, 0)));
    edges_[static_cast<std::size_t>(i)].reserve(static_cast<std::size_t>(std::max(edges, 0)));
}

int Graph::findNextNeighbour(int n, int k) const {
    if (k >= size_ || size_ == 0) {
        return noNode;
    }
    checkNode(n);
    const auto& row = edges_[static_cast<std::size_t>(n)];
    const auto it = std::lower_bound(row.begin(), row.end(), k,
                                     [](const Edge& e, int t) { return e.target < t; });
    return it != row.end() ? it->target : noNode;
}

int Graph::findNextNeighbourBW(int n, int k) const {
    if (k < 0 || size_ == 0) {
        return noNode;
    }
    checkNode(n);
    const auto& row = edges_[static_cast<std::size_t>(n)];
    // First entry beyond k; the one before it is the answer.
    const auto it = std::upper_bound(row.begin(), row.end(), k,
                                     [](int t, const Edge& e) { return t < e.target; });
    return it != row.begin() ? std::prev(it)->target : noNode;
}

std::vector<int> Graph::getAllNeighbours(int i) const {
    std::vector<int> result;
    if (size_ == 0) {
        return result;
    }
    for (const Edge& e : edgeRow(i)) {
        if (e.weight == 1) {
            result.push_back(e.target);
        }
    }
    return result;
}

int Graph::findNextClosestNeighbour(int n, int k) const {
    if (!hasSorted_ || k < 0 || k >= size_) {
        return noNode;
    }
    checkNode(n);
    const SortedRow& row = sorted_[static_cast<std::size_t>(n)];
    const int nearer = static_cast<int>(row.nearer.size());
    const int farther = static_cast<int>(row.farther.size());
    if (k < nearer) {
        return row.nearer[static_cast<std::size_t>(k)];
    }
    if (k >= size_ - farther) {
        return row.farther[static_cast<std::size_t>(k - (size_ - farther))];
    }
    // The (k - nearer)-th node, in index order, that neither list holds.
    int index = k - nearer;
    for (const int listed : row.listed) {
        if (listed > index) {
            break;
        }
        ++index;
    }
    return index;
}

std::vector<float> Graph::maxNodeDist(int m) const {
    std::vector<float> result(static_cast<std::size_t>(size_), 0.0f);
    std::vector<float> counted;
    for (int i = 0; i < size_; ++i) {
        // Unset pairs, the node itself and values of 0.01 or less never count; the m-th smallest
        // of the rest is the node's limit.
        counted.clear();
        for (const Distance& d : distances_[static_cast<std::size_t>(i)]) {
            if (static_cast<double>(d.value) > 0.01) {
                counted.push_back(d.value);
            }
        }
        float value = 0.0f;
        if (m >= 1 && static_cast<std::size_t>(m) <= counted.size()) {
            const auto nth = counted.begin() + (m - 1);
            std::nth_element(counted.begin(), nth, counted.end());
            value = *nth;
        }
        result[static_cast<std::size_t>(i)] = value < 1.0f ? 18.0f : value;
    }
    return result;
}

void Graph::trimEdges(int m) {
    const std::vector<float> limit = maxNodeDist(m);
    for (int i = 0; i < size_; ++i) {
        const float r = limit[static_cast<std::size_t>(i)];
        const auto& distRow = distances_[static_cast<std::size_t>(i)];
        auto& row = edges_[static_cast<std::size_t>(i)];
        // Both rows are sorted by target: walk them together.
        auto d = distRow.begin();
        std::erase_if(row, [&](const Edge& e) {
            while (d != distRow.end() && d->target < e.target) {
                ++d;
            }
            const float distance = d != distRow.end() && d->target == e.target ? d->value : 0.0f;
            return distance > r || static_cast<double>(distance) < 0.2;
        });
    }
}

void Graph::sortNeighbours() {
    sorted_.assign(static_cast<std::size_t>(size_), SortedRow{});
    std::vector<std::pair<float, int>> keyed;
    for (int i = 0; i < size_; ++i) {
        SortedRow& out = sorted_[static_cast<std::size_t>(i)];
        keyed.clear();
        for (const Distance& d : distances_[static_cast<std::size_t>(i)]) {
            const float key = neighbourKey(d.value);
            if (key != 1000.0f) {
                keyed.emplace_back(key, d.target);
                out.listed.push_back(d.target);
            }
        }
        // Keys are never NaN here; equal keys keep ascending index order.
        std::sort(keyed.begin(), keyed.end());
        for (const auto& [key, target] : keyed) {
            (key < 1000.0f ? out.nearer : out.farther).push_back(target);
        }
    }
    hasSorted_ = true;
}

void Graph::setIndegree() {
    indegree_.assign(static_cast<std::size_t>(size_), 0);
    for (const auto& row : edges_) {
        for (const Edge& e : row) {
            if (e.weight == 1) {
                ++indegree_[static_cast<std::size_t>(e.target)];
            }
        }
    }
    hasIndegree_ = true;
}

void Graph::updateAllIndegree(int i) {
    if (!hasIndegree_) {
        return;
    }
    for (const Edge& e : edgeRow(i)) {
        if (e.weight == 1) {
            --indegree_[static_cast<std::size_t>(e.target)];
        }
    }
}

void Graph::updateIndegree(int i) {
    if (!hasIndegree_) {
        return;
    }
    checkNode(i);
    --indegree_[static_cast<std::size_t>(i)];
}

int Graph::getIndegree(int i) const {
    if (!hasIndegree_) {
        return noIndegree;
    }
    checkNode(i);
    return indegree_[static_cast<std::size_t>(i)];
}
