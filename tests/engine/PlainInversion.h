#pragma once

// Gauss-Jordan inversion with row exchanges over whole rows, every entry of
// every row at every step: the Newton solver once stepped by the product of
// this inverse and the residuals; the tests compare its steps with the LU
// factors' on the same problems.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tamrix::testing {

using Matrix = std::vector<std::vector<double>>;

// Inverts the leading n by n block of `a` in place: 0, or -1 (`a`
// unchanged) for a singular or non-finite matrix.
inline int32_t InvertByRows(Matrix& a, int32_t n) {
  if (n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (!std::isfinite(a[i][j])) return -1;
    }
  }
  Matrix inverse(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
  Matrix work(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    inverse[i][i] = 1.0;
    work[i].assign(a[i].begin(), a[i].begin() + n);
  }
  for (int32_t k = 0; k < n; ++k) {
    int32_t pivotRow = k;
    double largest = std::fabs(work[k][k]);
    for (int32_t i = k + 1; i < n; ++i) {
      const double magnitude = std::fabs(work[i][k]);
      if (magnitude > largest) {
        largest = magnitude;
        pivotRow = i;
      }
    }
    if (largest == 0) return -1;
    std::swap(work[k], work[pivotRow]);
    std::swap(inverse[k], inverse[pivotRow]);
    const double r = 1.0 / work[k][k];
    for (int32_t j = 0; j < n; ++j) {
      work[k][j] *= r;
      inverse[k][j] *= r;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double factor = work[i][k];
      if (factor == 0) continue;
      for (int32_t j = 0; j < n; ++j) {
        work[i][j] -= factor * work[k][j];
        inverse[i][j] -= factor * inverse[k][j];
      }
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (!std::isfinite(inverse[i][j])) return -1;
    }
  }
  for (int32_t i = 0; i < n; ++i) std::copy(inverse[i].begin(), inverse[i].end(), a[i].begin());
  return 0;
}

}  // namespace tamrix::testing
