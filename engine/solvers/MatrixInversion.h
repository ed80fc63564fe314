#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tamrix {

// The matrix routines beside LuFactorization: inversion by Gauss-Jordan
// elimination (on one dense block for small matrices, leaving out the work
// that cannot change an entry for the others), and inversion by LU with
// scaled partial pivoting. The eliminations keep their working arrays
// between calls (a caller inverting matrices of one order again and again
// sets only their contents).
class MatrixInversion {
 public:
  using Matrix = std::vector<std::vector<double>>;

  // Inverts `a` in place (Gauss-Jordan with row exchanges); 0, or -1 for a
  // singular or non-finite matrix, or when `cancelled` (asked between
  // pivots) answered true. Small matrices go to InvertDense, the others to
  // InvertBySpans; both give every entry as the plain elimination over
  // whole rows does.
  int32_t Invert(Matrix& a, int32_t n, const std::function<bool()>& cancelled);
  // The elimination on one contiguous block holding each row beside its
  // row of the inverse: little bookkeeping, every column worked.
  int32_t InvertDense(Matrix& a, int32_t n, const std::function<bool()>& cancelled);
  // The elimination leaving out the work that cannot change an entry (the
  // zeros of sparse pivot rows, the unfilled parts of the inverse's rows).
  int32_t InvertBySpans(Matrix& a, int32_t n, const std::function<bool()>& cancelled);
  // Writes the inverse of `a` into `b` (LU with scaled partial pivoting);
  // `a` is left holding the factors.
  static void InvertMatrix(Matrix& a, Matrix& b, int32_t n);
  // The LU factors of `a` in place, rows in the order of `permutation`
  // (scaled partial pivoting).
  static void PartialPivotElimination(Matrix& a, int32_t n, std::vector<int32_t>& permutation);

  // The largest order InvertDense takes.
  static constexpr int32_t kDenseInversionLimit = 48;

 private:
  // For each row of the inverse being made, the columns [first, last) held
  // in it; the others all hold a zero of the one sign given (the rows of an
  // identity, and of the inverse of a banded matrix, fill in gradually).
  struct HeldSpan {
    int32_t first;
    int32_t last;
    bool negativeZero;
  };
  // InvertBySpans's steps: the working matrices from `a`; the elimination
  // of column k (false for a singular matrix); stores the zeros of row i's
  // outside in [first, last) too.
  void StartSpans(const Matrix& a, int32_t n);
  bool EliminateBySpans(int32_t k, int32_t n);
  void Widen(int32_t i, int32_t first, int32_t last);

  // InvertDense's rows side by side with the inverse's (2n numbers a row)
  // and the order they are in.
  std::vector<double> block_;
  std::vector<double*> rows_;
  // InvertBySpans's working matrices, the spans held in the inverse's rows
  // and the columns of the pivot row that take part in an elimination step.
  Matrix inverse_;
  Matrix work_;
  std::vector<HeldSpan> spans_;
  std::vector<int32_t> columns_;
};

}  // namespace tamrix
