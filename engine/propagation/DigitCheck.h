#pragma once

#include <cstdint>
#include <vector>

#include "engine/expressions/BigFloat.h"
#include "engine/expressions/Quad.h"
#include "engine/expressions/Trace.h"
#include "engine/solvers/LuFactorization.h"

namespace tamrix {

class Propagator;

// A solve's numbers worked out again: every rule application of the set's
// last numeric pass (its Trace) computed once more in quadruple precision,
// from the numbers as they were typed, each with a bound on what rounding
// (and the error estimates of integrals and derivatives, and of the roots
// a solver found) can have left of it. The roots the solvers found are
// first refined there, by Newton's steps on the residuals they solved.
// Then each variable's number takes the Double nearest its value: 0 where
// its value is 0 to its bound, refused with its node's error where it lies
// below the smallest normal Double or has no real value. Each test is
// judged again: two compared quantities disagree when they differ by more
// than their bound and by more than the tolerance relative to the largest
// contribution any given number makes to their difference (how far a
// relative change of it moves it, to first order).
//
// A bound is first worked out as the numbers are, adding up what rounding
// can leave of each role through its slope; where that cannot decide, it
// is worked out through the slopes from every rounding on the way to the
// number at once (adjoints, as reverse differentiation computes them), so
// that rounding whose effects cancel (a value used twice along a chain of
// lines whose slopes cancel) is not counted twice. Where even that leaves
// a number's digits or a test's verdict open (digits cancelled beyond a
// Quad's, a number 0 to its bound that may not be 0), the steps up to it
// are worked out again in BigFloat from the numbers as typed (Settle).
class DigitCheck {
 public:
  DigitCheck(Propagator& set, Trace& trace);
  // `solved`: a solver that ran found its roots (their residuals can be
  // refined to zero).
  void Run(bool solved);

  // A number is shown when its bound is no more than this fraction of it
  // (its ten digits are right).
  static constexpr double kDigitsKnown = 1e-12;

  // Slopes and bounds are worked out in long double, whose range holds
  // what a Double's would not (the slope of 1 / x at 1e-300, the rounding
  // of a number as typed near 1e-300).
  using Extended = long double;
  // How a computed number (or a test's difference) moves with each role.
  struct Slopes {
    Extended a = 0;
    Extended b = 0;
    Extended r = 0;
  };

 private:
  // What the check knows of one value, by slot.
  struct Shadow {
    // The number, and the Double `near` it (what the slopes are worked
    // out at: a Quad's conversions are slow).
    void Set(Quad x, double nearby) {
      number = x;
      near = nearby;
    }
    Quad number = 0;
    Extended near = 0;
    Extended rounding = 0;       // a bound on what rounding left
    Extended approximation = 0;  // a bound on what estimates left
    bool refused = false;        // a check before found it has no number
  };
  void Start();
  void Evaluate();
  void EvaluatePut(size_t index);
  void EvaluateTest(size_t index);
  void EvaluateGivenTest(size_t index);
  // The bounds of a number computed through `slopes` from the roles of
  // `step`, with `own` rounding of its own.
  void Bounds(const Trace::Step& step, const Slopes& slopes, Extended own, Shadow& out) const;
  // A new number for a variable's value: kept, 0, or refused; or left to
  // Settle.
  void Judge(size_t index, Shadow& out);
  void Show(size_t index, double shown, bool nonzero);
  // Whether a test's `difference` exceeds what is `allowed` (the tolerance
  // of its size) by more than its bounds; where rounding leaves open which
  // side of the tolerance it lies, the test is left to Settle too.
  bool Judged(size_t index, Quad difference, Extended allowed, Extended rounding,
              Extended approximation);
  // What a Quad's bound leaves open, worked out again in BigFloat: every
  // step up to the last one open, a number far below what its bits
  // resolve of the size it was made from taken as 0.
  void Settle();
  // Its start: every slot's number as typed (a root's as refined), the size
  // it is made from, and whether it has none.
  void SettleFrom(std::vector<BigFloat>& big, std::vector<Extended>& sizes,
                  std::vector<uint8_t>& none);
  BigFloat Recompute(const Trace::Step& step, const BigFloat& A, const BigFloat& B,
                     const BigFloat& R) const;
  // The slopes of step `index` at those numbers (and its number among the
  // slots), for the sizes of the tests after it.
  void SlopesAt(size_t index, const BigFloat& A, const BigFloat& B, const BigFloat& R,
                const BigFloat& x);
  // Whether the difference of test `index`, worked out to many more bits,
  // exceeds the tolerance of its size and what the `estimated` error of
  // integrals and derivatives leaves.
  bool Contradicts(size_t index, const BigFloat& difference, Extended estimated);
  void Refuse(size_t index, const char* message);
  // What reaches a number from everything it was computed from: the
  // largest contribution of a given number, and the bounds through the
  // slopes at once. The sweep starts at step `from` (down to the first)
  // with the adjoints set in scratch_.
  struct Reach {
    Extended largest = 0;
    Extended rounding = 0;
    Extended approximation = 0;
  };
  Reach Sweep(size_t from);
  // What reaches the value step `index` wrote, and a test's difference.
  Reach ReachOfValue(size_t index);
  Reach ReachOfTest(size_t index, const Slopes& slopes);
  const Shadow& Role(int32_t slot) const;

  // Newton's steps on the solvers' residuals over their roots: the
  // refinement, the Jacobian's factors at the roots, and a step by them
  // (settled when it moves no root by more than kRefined of it).
  void Refine(bool solved);
  bool Jacobian();
  enum class Step { kTaken, kSettled, kFailed };
  // (`moved`: the largest step relative to its root.)
  Step StepRoots(double& moved);
  void RefuseTinyRoots();
  void WriteBack();

  Propagator& set_;
  Trace& trace_;
  const std::vector<Trace::Step>& steps_;
  std::vector<Shadow> leaves_;
  std::vector<Shadow> slots_;
  std::vector<Slopes> slopes_;
  // Per step: the rounding of its own that its number carries.
  std::vector<Extended> own_;
  // Per slot: the value is a variable's (its number is shown), and the
  // steps that read it (readers_[readersStart_[slot]] on).
  std::vector<uint8_t> shown_;
  std::vector<size_t> readersStart_;
  std::vector<size_t> readers_;
  std::vector<size_t> filled_;
  std::vector<uint8_t> written_;
  // Per step: a test's difference and whether it found a contradiction.
  std::vector<Quad> differences_;
  std::vector<uint8_t> contradicted_;
  // The roots (slots of the values a solver found) and the tests of the
  // residuals it solved.
  std::vector<int32_t> roots_;
  std::vector<Quad> rootNumbers_;
  std::vector<size_t> residuals_;
  std::vector<uint8_t> residualStep_;
  std::vector<double> jacobian_;
  std::vector<double> steps_taken_;
  LuFactorization factors_;
  std::vector<Extended> scratch_;
  // Whether the roots are as the solver left them (the pass's own numbers
  // in quadruple precision stand), and whether a pass runs again with
  // corrections.
  bool fromPass_ = true;
  bool corrections_ = false;
  // Set for the evaluations whose outcome is written back (the last), and
  // that outcome: a variable's number shown, or its value refused (with
  // its node's error).
  bool judging_ = false;
  struct Decision {
    Value* value;
    int32_t node;
    double number;
    const char* message;
    bool refuse;
  };
  std::vector<Decision> decisions_;
  // What that evaluation left open: variables' numbers and tests, by
  // step, with what the estimates of integrals and derivatives leave of
  // each.
  struct Open {
    size_t index;
    Extended size;
  };
  std::vector<Open> pending_;
  std::vector<Open> pendingTests_;
  std::vector<size_t> pendingDecisions_;
  Shadow none_;
};

}  // namespace tamrix
