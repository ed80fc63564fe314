#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tamrix {

// The factors P A = L U of a square matrix by Gaussian elimination with
// partial pivoting, kept to solve A x = b for as many right-hand sides as
// wanted. Zeros cost nothing: a row whose entry below a pivot is zero is
// not touched, and a pivot row is applied over its nonzero entries only,
// so a banded matrix (a Jacobian whose equations each read a few
// neighbours) factors in time proportional to its band.
class LuFactorization {
 public:
  enum class Outcome { kFactored, kSingular, kCancelled };

  // Factors the leading n x n block of `a` (rows of at least n entries),
  // each row first scaled by a power of two to a largest entry in [0.5, 1).
  // Singular when a pivot is no larger than rounding of its row's largest
  // entry, and of its column's, could make it (or the matrix holds a number
  // that is not finite): a row's own scale, or a column's, makes no pivot
  // zero, and scaling a row changes none of the pivots chosen. `cancelled`
  // is asked before every pivot and stops the work.
  Outcome Factor(const std::vector<std::vector<double>>& a, int32_t n,
                 const std::function<bool()>& cancelled);
  // The same for the n x n matrix stored by columns: A(i, j) at
  // columns[j n + i].
  Outcome FactorColumns(const double* columns, int32_t n, const std::function<bool()>& cancelled);
  // x = A^-1 b by the factors in hand (b and x may be the same array).
  void Solve(const double* b, double* x) const;
  int32_t Order() const { return n_; }

  // A pivot counts as zero when its magnitude is at most this fraction of
  // the largest magnitude in its row, and in its column, of A.
  static constexpr double kSingularFraction = 1e-15;

 private:
  // FactorColumns's steps: the working arrays sized and cleared; the
  // matrix's nonzero entries loaded (false for one that is not finite);
  // the rows scaled; column k eliminated (false for a singular matrix),
  // with the pivot row chosen for it (-1 for none, its magnitude in
  // `largest`); the multipliers of L listed.
  void Prepare(int32_t n);
  bool Load(const double* columns, int32_t n);
  void ScaleRows(int32_t n);
  int32_t PivotRow(int32_t k, int32_t n, double& largest) const;
  bool Eliminate(int32_t k, int32_t n);
  void CollectLower(int32_t n);

  int32_t n_ = 0;
  // The working rows, one block, row i of A at block_ + i n.
  std::vector<double> block_;
  // For each position, the row of A there, and for each row its position.
  std::vector<int32_t> order_;
  std::vector<int32_t> position_;
  // Which rows have been pivots.
  std::vector<char> pivoted_;
  // For each column, the rows whose entry there is or has been nonzero,
  // for each row those columns (the nonzeros are found without reading the
  // zeros), and the same as marks by row and column.
  std::vector<std::vector<int32_t>> columnRows_;
  std::vector<std::vector<int32_t>> rowColumns_;
  std::vector<char> structural_;
  // U by rows: row k's nonzero entries right of the diagonal, as
  // (column, entry) from upperStart_[k] to upperStart_[k + 1]; the
  // diagonal apart.
  std::vector<int32_t> upperStart_;
  std::vector<std::pair<int32_t, double>> upper_;
  std::vector<double> diagonal_;
  // L by columns: column k's nonzero multipliers below the diagonal, as
  // (row, multiplier), likewise.
  std::vector<int32_t> lowerStart_;
  std::vector<std::pair<int32_t, double>> lower_;
  // For each column of A, its largest magnitude.
  std::vector<double> scale_;
  // The power of two each row of A was scaled by.
  std::vector<double> rowScale_;
  std::vector<int32_t> columns_;
  std::vector<double> byColumns_;
  mutable std::vector<double> work_;
};

}  // namespace tamrix
