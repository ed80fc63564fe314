#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tamrix {

// MINPACK's hybrid method (trust-region steps between Newton's and steepest
// descent's on the sum of squared residuals), run on the residuals that a
// call of `evaluate` (the point, a coordinate to shift or -1, the shift)
// leaves for `reading` (by residual index). The Newton solver's damped
// attempt starts with it from the guesses and iterates from where it ends.
class DampedSearch {
 public:
  using Evaluate = std::function<bool(const std::vector<double>&, int32_t, double)>;
  using Reading = std::function<double(int32_t)>;

  // `jacobiansBuilt` counts the Jacobians built. `evaluate` answers false
  // when the user cancelled.
  DampedSearch(int32_t n, Evaluate evaluate, Reading reading, uint64_t& jacobiansBuilt);

  // Searches from x, which it leaves where the search ends; false when an
  // evaluation answered false (the user cancelled).
  bool Run(std::vector<double>& x);

 private:
  // MINPACK's callback: the residuals at `point` into f (flag 1), or the
  // Jacobian there (whose residuals f holds) into `jacobian`; -1 stops the
  // search.
  int Call(const double* point, double* f, double* jacobian, int stride, int flag);
  static int Callback(void* search, int n, const double* point, double* f, double* jacobian,
                      int stride, int flag);
  // The residuals of the last evaluation, a reading that is not a finite
  // number as kUnevaluable.
  void ReadInto(double* out) const;
  int Jacobian(double* f, double* jacobian, int stride);

  const int32_t n_;
  Evaluate evaluate_;
  Reading reading_;
  uint64_t& jacobiansBuilt_;
  std::vector<double> trial_;
  std::vector<double> column_;
};

}  // namespace tamrix
