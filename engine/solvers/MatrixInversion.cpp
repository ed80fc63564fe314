#include "engine/solvers/MatrixInversion.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Hooks.h"

namespace tamrix {

namespace {

// On x86-64 ELF systems the loop below is built twice, once for processors
// with AVX2 and once for the rest, and the loader picks one; elsewhere the
// one plain build serves (the compiler splits the four-wide vectors into
// what the processor has). The engine is built with -ffp-contract=off, so
// neither build fuses a product into a difference.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TAMRIX_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TAMRIX_WIDE_CLONES
#define TAMRIX_WIDE_CLONES
#endif

// row[j] -= factor * pivot[j] for j from first to last - 1, four entries
// at a time: each entry is computed as on its own (a product, then a
// difference, both rounded, never fused), so the result is the plain loop's
// bit for bit.
TAMRIX_WIDE_CLONES void SubtractMultiple(double* row, const double* pivot, double factor,
                                         int32_t first, int32_t last) {
  using Quad = double __attribute__((vector_size(32)));
  int32_t j = first;
  const Quad times = {factor, factor, factor, factor};
  for (; j + 4 <= last; j += 4) {
    Quad a;
    Quad b;
    __builtin_memcpy(&a, row + j, sizeof a);
    __builtin_memcpy(&b, pivot + j, sizeof b);
    a -= times * b;
    __builtin_memcpy(row + j, &a, sizeof a);
  }
  for (; j < last; ++j) row[j] -= factor * pivot[j];
}

bool AllFinite(const std::vector<std::vector<double>>& a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (!std::isfinite(a[i][j])) return false;
    }
  }
  return true;
}

// The row from k on whose entry in column k (entry(i) for row i) is largest
// in magnitude, the first of equal ones; -1 when they are all zero.
template <typename Entry>
int32_t LargestPivot(int32_t k, int32_t n, Entry entry) {
  int32_t pivotRow = k;
  double largest = std::fabs(entry(k));
  for (int32_t i = k + 1; i < n; ++i) {
    const double magnitude = std::fabs(entry(i));
    if (magnitude > largest) {
      largest = magnitude;
      pivotRow = i;
    }
  }
  return largest == 0 ? -1 : pivotRow;
}

double Zero(bool negative) { return negative ? -0.0 : 0.0; }

}  // namespace

int32_t MatrixInversion::Invert(Matrix& a, int32_t n, const std::function<bool()>& cancelled) {
  return n <= kDenseInversionLimit ? InvertDense(a, n, cancelled) : InvertBySpans(a, n, cancelled);
}

int32_t MatrixInversion::InvertDense(Matrix& a, int32_t n, const std::function<bool()>& cancelled) {
  // Gauss-Jordan elimination with row exchanges, the pivot of each column
  // being its largest entry in magnitude among the rows not yet used. Each
  // row of the block is a row of the matrix followed by its row of the
  // inverse, so that one elimination step is one run over a row: from the
  // column after the pivot's (the columns up to it are never read again)
  // to the end of the inverse's part. A refused matrix is left as it was.
  if (n <= 0) return 0;
  if (!AllFinite(a, n)) return -1;
  const auto width = static_cast<size_t>(2 * n);
  std::vector<double>& block = block_;
  std::vector<double*>& rows = rows_;
  block.assign(static_cast<size_t>(n) * width, 0.0);
  rows.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    double* row = block.data() + static_cast<size_t>(i) * width;
    std::copy(a[i].begin(), a[i].begin() + n, row);
    row[n + i] = 1.0;
    rows[i] = row;
  }
  const int32_t end = 2 * n;
  for (int32_t k = 0; k < n; ++k) {
    if (cancelled()) return -1;
    const int32_t pivotRow = LargestPivot(k, n, [&](int32_t i) { return rows[i][k]; });
    if (pivotRow < 0) return -1;
    std::swap(rows[k], rows[pivotRow]);
    double* pivot = rows[k];
    const double r = 1.0 / pivot[k];
    for (int32_t j = k + 1; j < end; ++j) pivot[j] *= r;
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double factor = rows[i][k];
      if (factor == 0) continue;
      SubtractMultiple(rows[i], pivot, factor, k + 1, end);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = n; j < end; ++j) {
      if (!std::isfinite(rows[i][j])) return -1;
    }
  }
  for (int32_t i = 0; i < n; ++i) std::copy(rows[i] + n, rows[i] + end, a[i].begin());
  return 0;
}

int32_t MatrixInversion::InvertBySpans(Matrix& a, int32_t n,
                                       const std::function<bool()>& cancelled) {
  // Gauss-Jordan elimination with row exchanges: the pivot of each column is
  // its largest entry in magnitude among the rows not yet used. Works on the
  // n x n block of `a` and never resizes it: n = 0 touches nothing, and a
  // refused matrix is left as it was.
  //
  // Every entry of the inverse is computed as the plain elimination over
  // whole rows computes it, bit for bit, without the work that cannot change
  // one: columns of the eliminated matrix left of the pivot are never read
  // again; a zero of the pivot row changes no entry of a row of that matrix
  // but a zero (the signs of its zeros decide nothing: they only meet
  // comparisons with zero, magnitudes and other zeros); and of a row of the
  // inverse only its held span is stored, the rest being zeros of one sign,
  // which the elimination of the span's outside takes as a whole.
  if (n <= 0) return 0;
  if (!AllFinite(a, n)) return -1;
  StartSpans(a, n);
  for (int32_t k = 0; k < n; ++k) {
    if (cancelled()) return -1;
    if (!EliminateBySpans(k, n)) return -1;
  }
  for (int32_t i = 0; i < n; ++i) Widen(i, 0, n);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      if (!std::isfinite(inverse_[i][j])) return -1;
    }
  }
  for (int32_t i = 0; i < n; ++i) std::copy(inverse_[i].begin(), inverse_[i].end(), a[i].begin());
  return 0;
}

void MatrixInversion::StartSpans(const Matrix& a, int32_t n) {
  // The working matrices are kept between calls (a Newton solve inverts a
  // Jacobian of the same order in every iteration): only their contents are
  // set here.
  inverse_.resize(static_cast<size_t>(n));
  work_.resize(static_cast<size_t>(n));
  spans_.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    inverse_[i].resize(static_cast<size_t>(n));
    inverse_[i][i] = 1.0;
    spans_[i] = {i, i + 1, false};
    work_[i].assign(a[i].begin(), a[i].begin() + n);
  }
}

void MatrixInversion::Widen(int32_t i, int32_t first, int32_t last) {
  HeldSpan& span = spans_[i];
  const double z = Zero(span.negativeZero);
  std::vector<double>& row = inverse_[i];
  first = std::min(first, span.first);
  last = std::max(last, span.last);
  for (int32_t j = first; j < span.first; ++j) row[j] = z;
  for (int32_t j = span.last; j < last; ++j) row[j] = z;
  span.first = first;
  span.last = last;
}

bool MatrixInversion::EliminateBySpans(int32_t k, int32_t n) {
  Matrix& work = work_;
  Matrix& inverse = inverse_;
  std::vector<HeldSpan>& spans = spans_;
  std::vector<int32_t>& columns = columns_;
  const int32_t pivotRow = LargestPivot(k, n, [&](int32_t i) { return work[i][k]; });
  if (pivotRow < 0) return false;
  std::swap(work[k], work[pivotRow]);
  std::swap(inverse[k], inverse[pivotRow]);
  std::swap(spans[k], spans[pivotRow]);
  const double r = 1.0 / work[k][k];
  std::vector<double>& pivot = work[k];
  std::vector<double>& pivotInverse = inverse[k];
  HeldSpan& pivotSpan = spans[k];
  columns.clear();
  for (int32_t j = k + 1; j < n; ++j) {
    pivot[j] *= r;
    if (pivot[j] != 0) columns.push_back(j);
  }
  if (!std::isfinite(r)) Widen(k, 0, n);
  for (int32_t j = pivotSpan.first; j < pivotSpan.last; ++j) pivotInverse[j] *= r;
  pivotSpan.negativeZero = std::signbit(Zero(pivotSpan.negativeZero) * r);
  for (int32_t i = 0; i < n; ++i) {
    if (i == k) continue;
    const double factor = work[i][k];
    if (factor == 0) continue;
    std::vector<double>& row = work[i];
    std::vector<double>& rowInverse = inverse[i];
    if (std::isfinite(factor)) {
      for (const int32_t j : columns) row[j] -= factor * pivot[j];
    } else {
      SubtractMultiple(row.data(), pivot.data(), factor, k + 1, n);
    }
    // The inverse's row over the pivot row's span, with what it holds
    // outside its own; beyond both, its zeros take the pivot's zeros
    // times the factor.
    const double pivotZero = Zero(pivotSpan.negativeZero);
    const double outside = Zero(spans[i].negativeZero) - factor * pivotZero;
    if (!std::isfinite(factor)) Widen(i, 0, n);
    else Widen(i, pivotSpan.first, pivotSpan.last);
    const HeldSpan& span = spans[i];
    for (int32_t j = span.first; j < pivotSpan.first; ++j) rowInverse[j] -= factor * pivotZero;
    SubtractMultiple(rowInverse.data(), pivotInverse.data(), factor, pivotSpan.first,
                     pivotSpan.last);
    for (int32_t j = pivotSpan.last; j < span.last; ++j) rowInverse[j] -= factor * pivotZero;
    spans[i].negativeZero = std::signbit(outside);
  }
  return true;
}

void MatrixInversion::PartialPivotElimination(Matrix& a, int32_t n,
                                              std::vector<int32_t>& permutation) {
  std::vector<double> scale(static_cast<size_t>(n), 0.0);
  for (int32_t i = 0; i < n; ++i) {
    permutation[i] = i;
    for (int32_t j = 0; j < n; ++j) {
      if (std::fabs(a[i][j]) > scale[i]) scale[i] = std::fabs(a[i][j]);
    }
  }
  for (int32_t k = 0; k + 1 < n; ++k) {
    BackgroundTasks();
    double best = 0.0;
    int32_t pivot = k;
    for (int32_t i = k; i < n; ++i) {
      const double ratio = std::fabs(a[permutation[i]][k]) / scale[permutation[i]];
      if (ratio > best) {
        best = ratio;
        pivot = i;
      }
    }
    std::swap(permutation[k], permutation[pivot]);
    const std::vector<double>& pivotRow = a[permutation[k]];
    for (int32_t i = k + 1; i < n; ++i) {
      std::vector<double>& row = a[permutation[i]];
      const double m = row[k] / pivotRow[k];
      row[k] = m;
      for (int32_t c = k + 1; c < n; ++c) row[c] -= m * pivotRow[c];
    }
  }
}

void MatrixInversion::InvertMatrix(Matrix& a, Matrix& b, int32_t n) {
  if (n <= 0) return;
  Matrix identity(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int32_t i = 0; i < n; ++i) identity[i][i] = 1.0;
  std::vector<int32_t> permutation(static_cast<size_t>(n));
  PartialPivotElimination(a, n, permutation);
  for (int32_t k = 0; k + 1 < n; ++k) {
    BackgroundTasks();
    for (int32_t i = k + 1; i < n; ++i) {
      const double m = a[permutation[i]][k];
      for (int32_t j = 0; j < n; ++j) {
        identity[permutation[i]][j] -= m * identity[permutation[k]][j];
      }
    }
  }
  for (int32_t j = 0; j < n; ++j) {
    BackgroundTasks();
    b[n - 1][j] = identity[permutation[n - 1]][j] / a[permutation[n - 1]][n - 1];
    for (int32_t i = n - 2; i >= 0; --i) {
      double sum = identity[permutation[i]][j];
      for (int32_t k = n - 1; k > i; --k) sum -= a[permutation[i]][k] * b[k][j];
      b[i][j] = sum / a[permutation[i]][i];
    }
  }
}

}  // namespace tamrix
