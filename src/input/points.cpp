#include "input/points.h"

#include "core/pointThinning.h"

#include <algorithm>

MapPoints selectPoints(const MapPoints& map, const std::vector<char>& keep) {
    const int kept =
        static_cast<int>(std::count_if(keep.begin(), keep.end(), [](char k) { return k != 0; }));
    MapPoints selected{Array2D<float>(kept, 3, 0.0f), {}};
    selected.times.reserve(static_cast<std::size_t>(kept));
    for (int i = 0; i < map.count(); ++i) {
        if (keep[static_cast<std::size_t>(i)] != 0) {
            const int row = static_cast<int>(selected.times.size());
            std::copy(map.coords[i], map.coords[i] + 3, selected.coords[row]);
            selected.times.push_back(map.times[static_cast<std::size_t>(i)]);
        }
    }
    return selected;
}

MapPoints thinMap(const MapPoints& map, float time, float distance) {
    if (map.count() <= 0) {
        return MapPoints{Array2D<float>(1, 3, -1.0f), {-1.0f}};
    }
    return selectPoints(map, thinInIndexOrder(map.coords, map.times, time, distance));
}
