#include "core/arrays.h"

#include <algorithm>

std::vector<float> createArrayFloat(int n, float df) {
    return std::vector<float>(static_cast<std::size_t>(std::max(n, 0)), df);
}

std::vector<int> createArrayInt(int n, int df) {
    return std::vector<int>(static_cast<std::size_t>(std::max(n, 0)), df);
}

Array2D<float> create2dArrayFloat(int n, int m, float df) {
    return Array2D<float>(std::max(n, 0), std::max(m, 0), df);
}

Array2D<int> create2dArrayInt(int n, int m, int df) {
    return Array2D<int>(std::max(n, 0), std::max(m, 0), df);
}

bool inArray(int key, const int* arr, int size) {
    for (int i = 0; i < size; ++i) {
        if (arr[i] == key) {
            return true;
        }
    }
    return false;
}
