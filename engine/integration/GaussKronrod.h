#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The 15-point Gauss-Kronrod rule with its embedded 7-point Gauss rule, on
// one panel [a, b] of an integral: where to sample, and what the samples
// give (the integral, an estimate of its error, and the integral of the
// magnitude).
namespace tamrix::GaussKronrod {

inline constexpr int32_t kPoints = 15;

// The sample points of the panel: index 0 is its centre, then the points
// pair up symmetrically about it (1 and 2, 3 and 4, ...), from the outside
// in.
std::array<double, kPoints> Nodes(double a, double b);

struct Panel {
  double integral = 0.0;  // the Kronrod sum
  // A bound on its error, from how far the Gauss sum differs from it, never
  // below what rounding of the samples leaves.
  double error = 0.0;
  double magnitude = 0.0;  // the integral of |f| by the same rule
  // The part of `error` that rounding alone accounts for.
  double rounding = 0.0;
};

// Combines the samples taken at Nodes(a, b), in that order.
Panel Combine(double a, double b, const std::array<double, kPoints>& samples);

// The 7-point Gauss sum over the same samples (for tests of the weights).
double GaussSum(double a, double b, const std::array<double, kPoints>& samples);

// Wynn's epsilon algorithm over a sequence of approximations (the totals of
// a subdivision refined one level further each time): an estimate of the
// sequence's limit, and of that estimate's error, after each member.
class Extrapolation {
 public:
  void Add(double member);
  // The latest estimate; before the first member, 0.
  double Estimate() const { return estimate_; }
  // How far the latest estimate lies from the three before it: infinite
  // until there are three, and while the last members are not coming
  // nearer it one after the other (a sequence that does not converge has
  // no limit to find, though the algorithm may give one).
  double Error() const { return error_; }

 private:
  // The members' latest anti-diagonal of the epsilon table: entry k is
  // column k, computed from the last k + 1 members.
  std::vector<double> diagonal_;
  double estimate_ = 0.0;
  double error_ = 0.0;
  int32_t members_ = 0;
  // The last three estimates, newest first (those there are once four
  // members are in).
  double previous_[3] = {};
  // The last four members, newest first.
  double last_[4] = {};
};

// What measuring one panel came to.
enum class Measurement {
  kMeasured,
  kFailed,   // a sample has no number
  kStopped,  // the work is to end (a cancel, a limit)
};

// What measures one panel: takes the samples at Nodes(a, b) and combines
// them into `panel`.
class PanelSource {
 public:
  template <typename F>
  explicit PanelSource(F& measure)
      : object_(&measure), call_([](void* object, double a, double b, Panel& panel) {
          return (*static_cast<F*>(object))(a, b, panel);
        }) {}
  Measurement operator()(double a, double b, Panel& panel) const {
    return call_(object_, a, b, panel);
  }

 private:
  void* object_;
  Measurement (*call_)(void*, double, double, Panel&);
};

struct Integration {
  enum class Outcome {
    kAccurate,    // `integral` holds the answer
    kInaccurate,  // the accuracy was not reached within the pieces allowed
    kFailed,      // a panel the rule needs could not be measured
    kStopped,     // the source stopped it
  };
  Outcome outcome = Outcome::kStopped;
  double integral = 0.0;
  double error = 0.0;  // its estimate
};

// Integrates over [a, b] (a < b) to a relative error of `accuracy`, or to
// what rounding of the samples allows, by halving the piece with the
// largest estimated error. First at most `plainPieces` pieces and nothing
// else; then, if that was not accurate enough (or a sample failed there),
// again from the whole range, up to `mostPieces` pieces: where the largest
// errors lie in the smallest pieces (an end, or a point, where the
// integrand is singular), the total of each level of refinement there is a
// member of a sequence whose limit Wynn's epsilon algorithm estimates.
Integration Integrate(double a, double b, double accuracy, int32_t plainPieces, int32_t mostPieces,
                      const PanelSource& measure);

}  // namespace tamrix::GaussKronrod
