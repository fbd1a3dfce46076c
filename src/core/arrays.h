#pragma once

#include <cassert>
#include <cstddef>
#include <span>
#include <vector>

// Numeric arrays of the engine. Every matrix is a dense row-major block owned by an Array2D;
// a row is addressed as `a[i]` (a pointer to its first element) so that `a[i][j]` reads like
// the row-pointer layout the algorithms are written in. Sizes are non-negative ints.
//
// Fill values that carry a meaning everywhere:
//   -1   no value (an activation time not read or not set, an index not set, the end of a list)
//    0   empty (no edge, no distance, no direction)
//  -1000 a mesh coordinate or distance not yet set
//   NaN  a missing activation (a scar point), no value in angle arrays
template <typename T>
class Array2D {
public:
    Array2D() = default;
    Array2D(int rows, int cols, T fill)
        : rows_(rows), cols_(cols),
          data_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), fill) {
        assert(rows >= 0 && cols >= 0);
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool empty() const { return data_.empty(); }

    T* operator[](int row) { return data_.data() + offset(row); }
    const T* operator[](int row) const { return data_.data() + offset(row); }

    T& operator()(int row, int col) { return data_[offset(row) + static_cast<std::size_t>(col)]; }
    const T& operator()(int row, int col) const {
        return data_[offset(row) + static_cast<std::size_t>(col)];
    }

    std::span<T> row(int r) { return {data_.data() + offset(r), static_cast<std::size_t>(cols_)}; }
    std::span<const T> row(int r) const {
        return {data_.data() + offset(r), static_cast<std::size_t>(cols_)};
    }

    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }

    bool operator==(const Array2D&) const = default;

private:
    std::size_t offset(int row) const {
        assert(row >= 0 && row <= rows_);
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_);
    }

    int rows_ = 0;
    int cols_ = 0;
    std::vector<T> data_;
};

// A new array of `n` elements, all `df`.
std::vector<float> createArrayFloat(int n, float df);
std::vector<int> createArrayInt(int n, int df);

// A new `n` x `m` matrix, all `df`. A size of 0 gives an empty matrix.
Array2D<float> create2dArrayFloat(int n, int m, float df);
Array2D<int> create2dArrayInt(int n, int m, int df);

// True if `key` is one of the first `size` elements of `arr` (false for size 0 or less).
bool inArray(int key, const int* arr, int size);
