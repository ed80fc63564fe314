#include "engine/solvers/LuFactorization.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace tamrix {

LuFactorization::Outcome LuFactorization::Factor(const std::vector<std::vector<double>>& a,
                                                 int32_t n,
                                                 const std::function<bool()>& cancelled) {
  const auto size = static_cast<size_t>(std::max(n, 0));
  byColumns_.resize(size * size);
  for (size_t i = 0; i < size; ++i) {
    for (size_t j = 0; j < size; ++j) byColumns_[j * size + i] = a[i][j];
  }
  return FactorColumns(byColumns_.data(), n, cancelled);
}

LuFactorization::Outcome LuFactorization::FactorColumns(const double* columns, int32_t n,
                                                        const std::function<bool()>& cancelled) {
  n_ = 0;
  Prepare(n);
  if (!Load(columns, n)) return Outcome::kSingular;
  ScaleRows(n);
  upperStart_.assign(1, 0);
  upper_.clear();
  diagonal_.resize(static_cast<size_t>(std::max(n, 0)));
  for (int32_t k = 0; k < n; ++k) {
    if (cancelled && cancelled()) return Outcome::kCancelled;
    if (!Eliminate(k, n)) return Outcome::kSingular;
  }
  CollectLower(n);
  for (const auto& value : upper_) {
    if (!std::isfinite(value.second)) return Outcome::kSingular;
  }
  for (const auto& value : lower_) {
    if (!std::isfinite(value.second)) return Outcome::kSingular;
  }
  n_ = n;
  return Outcome::kFactored;
}

void LuFactorization::Prepare(int32_t n) {
  const auto size = static_cast<size_t>(std::max(n, 0));
  // Rows stay where they are in the block (row i of A at block_ + i n); the
  // elimination goes by positions, order_ telling which row is at each.
  // The block and the marks are kept from one factorization to the next:
  // only the entries the last one wrote (listed by row) are cleared, so
  // that a sparse matrix costs its nonzeros, not n^2.
  if (block_.size() != size * size) {
    block_.assign(size * size, 0.0);
    structural_.assign(size * size, 0);
  } else {
    for (size_t i = 0; i < rowColumns_.size() && i < size; ++i) {
      for (const int32_t j : rowColumns_[i]) {
        block_[i * size + static_cast<size_t>(j)] = 0.0;
        structural_[i * size + static_cast<size_t>(j)] = 0;
      }
    }
  }
  order_.resize(size);
  position_.resize(size);
  pivoted_.assign(size, 0);
  scale_.assign(size, 0.0);
  rowScale_.assign(size, 0.0);
  columnRows_.resize(size);
  for (auto& rows : columnRows_) rows.clear();
  rowColumns_.resize(size);
  for (auto& list : rowColumns_) list.clear();
  for (int32_t i = 0; i < n; ++i) {
    order_[i] = i;
    position_[i] = i;
  }
}

bool LuFactorization::Load(const double* columns, int32_t n) {
  // Only the nonzero entries are copied in, a column at a time, so the
  // rows' lists of columns come out in column order.
  const auto size = static_cast<size_t>(std::max(n, 0));
  for (int32_t j = 0; j < n; ++j) {
    const double* column = columns + static_cast<size_t>(j) * size;
    // Eight entries at a time, a run of zeros (of either sign) is passed
    // over with one test.
    constexpr int32_t kRun = 8;
    for (int32_t i = 0; i < n;) {
      if (i + kRun <= n) {
        uint64_t bits = 0;
        for (int32_t t = 0; t < kRun; ++t) bits |= std::bit_cast<uint64_t>(column[i + t]) << 1;
        if (bits == 0) {
          i += kRun;
          continue;
        }
      }
      for (const int32_t end = std::min(i + kRun, n); i < end; ++i) {
        const double value = column[i];
        if (value == 0) continue;
        if (!std::isfinite(value)) return false;
        scale_[j] = std::max(scale_[j], std::fabs(value));
        rowScale_[i] = std::max(rowScale_[i], std::fabs(value));
        block_[static_cast<size_t>(i) * size + j] = value;
        columnRows_[j].push_back(i);
        rowColumns_[i].push_back(j);
        structural_[static_cast<size_t>(i) * size + j] = 1;
      }
    }
  }
  return true;
}

void LuFactorization::ScaleRows(int32_t n) {
  // Each row is scaled by the power of two that brings its largest entry
  // into [0.5, 1) (exactly: only exponents change), so that an equation
  // written in another unit, or multiplied through by a constant, is
  // pivoted on as it was.
  const auto size = static_cast<size_t>(std::max(n, 0));
  for (int32_t i = 0; i < n; ++i) {
    int exponent = 0;
    (void)std::frexp(rowScale_[i], &exponent);
    const double factor = rowScale_[i] > 0 ? std::ldexp(1.0, -exponent) : 1.0;
    rowScale_[i] = factor;
    for (const int32_t j : rowColumns_[i]) block_[static_cast<size_t>(i) * size + j] *= factor;
  }
}

int32_t LuFactorization::PivotRow(int32_t k, int32_t n, double& largest) const {
  // The largest entry of column k among the rows not yet used, the first
  // in position of equal ones.
  const auto size = static_cast<size_t>(std::max(n, 0));
  int32_t pivotRow = -1;
  largest = 0.0;
  for (const int32_t i : columnRows_[k]) {
    if (pivoted_[i]) continue;
    const double magnitude = std::fabs(block_[static_cast<size_t>(i) * size + k]);
    if (magnitude > largest || (magnitude == largest && pivotRow >= 0 && magnitude > 0 &&
                                position_[i] < position_[pivotRow])) {
      largest = magnitude;
      pivotRow = i;
    }
  }
  return pivotRow;
}

bool LuFactorization::Eliminate(int32_t k, int32_t n) {
  const auto size = static_cast<size_t>(std::max(n, 0));
  double largest = 0.0;
  const int32_t pivotRow = PivotRow(k, n, largest);
  // A pivot counts as zero only when rounding of its row's largest entry
  // and of its column's could both have made it: either alone would
  // change with the unit an equation or an unknown is written in. (The
  // rows are scaled to a largest entry near 1; the columns are not.)
  if (pivotRow < 0 || (!(largest > kSingularFraction) &&
                       !(largest / rowScale_[pivotRow] > kSingularFraction * scale_[k]))) {
    return false;
  }
  const int32_t other = order_[k];
  std::swap(order_[k], order_[position_[pivotRow]]);
  std::swap(position_[other], position_[pivotRow]);
  pivoted_[pivotRow] = 1;
  const double* pivot = block_.data() + static_cast<size_t>(pivotRow) * size;
  const double diagonal = pivot[k];
  diagonal_[k] = diagonal;
  // The pivot row's nonzero entries right of k, in column order.
  columns_.clear();
  for (const int32_t j : rowColumns_[pivotRow]) {
    if (j > k && pivot[j] != 0) columns_.push_back(j);
  }
  std::sort(columns_.begin(), columns_.end());
  for (const int32_t j : columns_) upper_.emplace_back(j, pivot[j]);
  upperStart_.push_back(static_cast<int32_t>(upper_.size()));
  // (Rows are added to the lists of later columns only.)
  for (const int32_t i : columnRows_[k]) {
    if (pivoted_[i]) continue;
    double* row = block_.data() + static_cast<size_t>(i) * size;
    if (row[k] == 0) continue;
    const double multiplier = row[k] / diagonal;
    row[k] = multiplier;
    char* marks = structural_.data() + static_cast<size_t>(i) * size;
    for (const int32_t j : columns_) {
      if (!marks[j]) {
        marks[j] = 1;
        columnRows_[j].push_back(i);
        rowColumns_[i].push_back(j);
      }
      row[j] -= multiplier * pivot[j];
    }
  }
  return true;
}

void LuFactorization::CollectLower(int32_t n) {
  // The multipliers of column k are in the rows placed after k, at the
  // positions those rows ended at.
  const auto size = static_cast<size_t>(std::max(n, 0));
  lowerStart_.assign(1, 0);
  lower_.clear();
  for (int32_t k = 0; k < n; ++k) {
    for (const int32_t i : columnRows_[k]) {
      const double multiplier = block_[static_cast<size_t>(i) * size + k];
      if (position_[i] > k && multiplier != 0) lower_.emplace_back(position_[i], multiplier);
    }
    lowerStart_.push_back(static_cast<int32_t>(lower_.size()));
  }
}

void LuFactorization::Solve(const double* b, double* x) const {
  const auto size = static_cast<size_t>(n_);
  work_.resize(size);
  double* y = work_.data();
  for (int32_t k = 0; k < n_; ++k) y[k] = b[order_[k]] * rowScale_[order_[k]];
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
