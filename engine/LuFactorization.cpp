/*
 * Factors a square matrix into row-permuted lower and upper triangles by Gaussian elimination with
 * partial pivoting, keeping both triangles sparse so that Solve can reuse them for many right-hand
 * sides. Solve needs a successful Factor first: every failure leaves n_ at 0, so Solve then writes
 * nothing.
 */
#include "engine/LuFactorization.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tamrix {

LuFactorization::Outcome LuFactorization::Factor(const std::vector<std::vector<double>>& a,
                                                 int32_t n,
                                                 const std::function<bool()>& cancelled) {
  // Cleared first so that any early return leaves an empty factorization.
  n_ = 0;
  const auto size = static_cast<size_t>(std::max(n, 0));
  block_.resize(size * size);
  rows_.resize(size);
  order_.resize(size);
  // Each column's largest input magnitude is the yardstick its pivot is judged against.
  scale_.assign(size, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    // Rows sit in one contiguous block; pivoting swaps only the pointers in rows_, and order_
    // records which input row each position came from.
    double* row = block_.data() + static_cast<size_t>(i) * size;
    std::copy(a[i].begin(), a[i].begin() + n, row);
    rows_[i] = row;
    order_[i] = i;
    for (int32_t j = 0; j < n; ++j) {
      if (!std::isfinite(row[j])) return Outcome::kSingular;
      scale_[j] = std::max(scale_[j], std::fabs(row[j]));
    }
  }
  upperStart_.assign(1, 0);
  upper_.clear();
  diagonal_.resize(size);
  for (int32_t k = 0; k < n; ++k) {
    if (cancelled && cancelled()) return Outcome::kCancelled;
    int32_t pivotRow = k;
    double largest = std::fabs(rows_[k][k]);
    for (int32_t i = k + 1; i < n; ++i) {
      const double magnitude = std::fabs(rows_[i][k]);
      if (magnitude > largest) {
        largest = magnitude;
        pivotRow = i;
      }
    }
    // The negated comparison also reports singular when the column scale is zero or the pivot is
    // NaN.
    if (!(largest > kSingularFraction * scale_[k])) return Outcome::kSingular;
    std::swap(rows_[k], rows_[pivotRow]);
    std::swap(order_[k], order_[pivotRow]);
    const double* pivot = rows_[k];
    const double diagonal = pivot[k];
    diagonal_[k] = diagonal;
    columns_.clear();
    // Only nonzero entries right of the diagonal are kept, as (column, value) pairs; row k's run
    // from upperStart_[k] to upperStart_[k+1].
    for (int32_t j = k + 1; j < n; ++j) {
      if (pivot[j] != 0) {
        columns_.push_back(j);
        upper_.emplace_back(j, pivot[j]);
      }
    }
    upperStart_.push_back(static_cast<int32_t>(upper_.size()));
    for (int32_t i = k + 1; i < n; ++i) {
      double* row = rows_[i];
      if (row[k] == 0) continue;
      const double multiplier = row[k] / diagonal;
      // The multiplier replaces the eliminated entry, so the gather below can read it from its
      // row.
      row[k] = multiplier;
      for (const int32_t j : columns_) row[j] -= multiplier * pivot[j];
    }
  }
  // The multipliers sit in the rows that carried them to their final
  // places.
  lowerStart_.assign(1, 0);
  lower_.clear();
  for (int32_t k = 0; k < n; ++k) {
    for (int32_t i = k + 1; i < n; ++i) {
      if (rows_[i][k] != 0) lower_.emplace_back(i, rows_[i][k]);
    }
    lowerStart_.push_back(static_cast<int32_t>(lower_.size()));
  }
  // Elimination can overflow even from finite input, so the stored factors are checked again.
  for (const auto& entry : upper_) {
    if (!std::isfinite(entry.second)) return Outcome::kSingular;
  }
  for (const auto& entry : lower_) {
    if (!std::isfinite(entry.second)) return Outcome::kSingular;
  }
  n_ = n;
  return Outcome::kFactored;
}

void LuFactorization::Solve(const double* b, double* x) const {
  const auto size = static_cast<size_t>(n_);
  work_.resize(size);
  double* y = work_.data();
  // Applies the row permutation: if input row 2 became pivot row 0, y[0] takes b[2].
  for (int32_t k = 0; k < n_; ++k) y[k] = b[order_[k]];
  // Forward substitution with the unit lower triangle, pushing each y[k] into the rows below it.
  for (int32_t k = 0; k < n_; ++k) {
    const double yk = y[k];
    if (yk == 0) continue;
    for (int32_t e = lowerStart_[k]; e < lowerStart_[k + 1]; ++e) {
      y[lower_[e].first] -= lower_[e].second * yk;
    }
  }
  for (int32_t k = n_ - 1; k >= 0; --k) {
    double sum = y[k];
    for (int32_t e = upperStart_[k]; e < upperStart_[k + 1]; ++e) {
      sum -= upper_[e].second * y[upper_[e].first];
    }
    y[k] = sum / diagonal_[k];
  }
  std::copy(y, y + n_, x);
}

}  // namespace tamrix
