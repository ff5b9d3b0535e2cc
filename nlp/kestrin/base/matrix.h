// A small dense matrix stored column by column.
//
//   kestrin_base::Matrix<float> table(rows, cols, -INFINITY);
//   table(r, c) = 0.5f;          // data[r + c * rows]
#ifndef TOLVA_NLP_KESTRIN_BASE_MATRIX_H_
#define TOLVA_NLP_KESTRIN_BASE_MATRIX_H_

#include <cstdint>
#include <vector>

#include "absl/log/check.h"

namespace kestrin_base {

template <typename T>
struct Matrix {
  // No elements when either dimension is 0; both dimensions are kept.
  // A negative dimension is a caller error.
  Matrix(int64_t rows, int64_t cols, const T& value) : rows(rows), cols(cols) {
    CHECK(rows >= 0 && cols >= 0) << rows << " x " << cols;
    data.assign(static_cast<size_t>(rows * cols), value);
  }

  T& operator()(int64_t r, int64_t c) { return data[r + c * rows]; }
  const T& operator()(int64_t r, int64_t c) const { return data[r + c * rows]; }

  std::vector<T> data;
  int64_t rows;
  int64_t cols;
};

}  // namespace kestrin_base

#endif  // TOLVA_NLP_KESTRIN_BASE_MATRIX_H_
