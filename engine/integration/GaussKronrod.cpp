#include "engine/integration/GaussKronrod.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamrix::GaussKronrod {

namespace {

// The abscissae on [-1, 1] from the outside in (the centre, 0, last); the
// odd ones (1, 3, 5 and the centre) are those of the 7-point Gauss rule.
constexpr double kAbscissae[8] = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0,
};
// The Kronrod weights of those abscissae.
constexpr double kKronrod[8] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714,
};
// The Gauss weights of abscissae 1, 3, 5 and the centre.
constexpr double kGauss[4] = {
    0.129484966168869693270611432679082,
    0.279705391489276667901467771423780,
    0.381830050505118944950369775488975,
    0.417959183673469387755102040816327,
};

// Sample 2k + 1 lies below the centre at abscissa k, sample 2k + 2 above.
constexpr int32_t Below(int32_t k) { return 2 * k + 1; }
constexpr int32_t Above(int32_t k) { return 2 * k + 2; }

}  // namespace

std::array<double, kPoints> Nodes(double a, double b) {
  const double centre = 0.5 * (a + b);
  const double half = 0.5 * (b - a);
  std::array<double, kPoints> x{};
  x[0] = centre;
  for (int32_t k = 0; k < 7; ++k) {
    x[Below(k)] = centre - half * kAbscissae[k];
    x[Above(k)] = centre + half * kAbscissae[k];
  }
  return x;
}

double GaussSum(double a, double b, const std::array<double, kPoints>& f) {
  double sum = kGauss[3] * f[0];
  for (int32_t j = 0; j < 3; ++j) {
    const int32_t k = 2 * j + 1;
    sum += kGauss[j] * (f[Below(k)] + f[Above(k)]);
  }
  return sum * 0.5 * (b - a);
}

Panel Combine(double a, double b, const std::array<double, kPoints>& f) {
  const double half = 0.5 * (b - a);
  const double width = std::fabs(half);
  double kronrod = kKronrod[7] * f[0];
  double magnitude = kKronrod[7] * std::fabs(f[0]);
  for (int32_t k = 0; k < 7; ++k) {
    kronrod += kKronrod[k] * (f[Below(k)] + f[Above(k)]);
    magnitude += kKronrod[k] * (std::fabs(f[Below(k)]) + std::fabs(f[Above(k)]));
  }
  // How far the samples stray from their mean, by the same rule: the scale
  // against which the difference of the two sums is judged.
  const double mean = 0.5 * kronrod;
  double spread = kKronrod[7] * std::fabs(f[0] - mean);
  for (int32_t k = 0; k < 7; ++k) {
    spread += kKronrod[k] * (std::fabs(f[Below(k)] - mean) + std::fabs(f[Above(k)] - mean));
  }
  Panel panel;
  panel.integral = kronrod * half;
  panel.magnitude = magnitude * width;
  spread *= width;
  // The Kronrod sum is far more accurate than the Gauss sum it is compared
  // with: the difference, relative to the spread, is taken to the power 1.5
  // (the estimate of Piessens and others' QUADPACK).
  double error = std::fabs(panel.integral - GaussSum(a, b, f));
  if (spread != 0 && error != 0)
    error = spread * std::min(1.0, std::pow(200 * error / spread, 1.5));
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  panel.rounding = 50 * kEpsilon * panel.magnitude;
  panel.error = std::max(error, panel.rounding);
  return panel;
}

namespace {

// No piece of the extrapolating search is halved more often than this
// (its width is then 2^-128 of the range's): where the largest error stays
// in pieces that narrow, the integrand grows without bound at a point
// faster than any integrable one (1/x at 0), or changes on a scale no
// sample spacing resolves.
constexpr int32_t kDeepest = 128;
// Columns of the epsilon table kept: the estimate draws on the last this
// many members at most.
constexpr size_t kMostColumns = 50;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

}  // namespace

void Extrapolation::Add(double member) {
  ++members_;
  // The new anti-diagonal over the old one, column by column: entry k + 1
  // is old entry k - 1 plus the reciprocal of the step from old entry k to
  // new entry k (Wynn's rule; old entry -1 is 0). Even columns approximate
  // the limit, odd ones are auxiliary. A column whose step is nothing, or
  // nothing beyond rounding of its entries (it has converged), or not a
  // finite number, ends the diagonal there: what would follow is rounding
  // magnified.
  double olderEntry = 0.0;  // old entry k - 1
  double entry = member;    // new entry k
  size_t k = 0;
  const size_t columns = diagonal_.size();
  bool ended = false;
  for (; k < columns; ++k) {
    const double old = diagonal_[k];
    diagonal_[k] = entry;
    const double step = entry - old;
    const bool converged =
        k % 2 == 0 && std::fabs(step) <= 4 * kEpsilon * std::max(std::fabs(entry), std::fabs(old));
    if (step == 0 || !std::isfinite(step) || converged) {
      ended = true;
      break;
    }
    const double next = olderEntry + 1 / step;
    if (!std::isfinite(next)) {
      ended = true;
      break;
    }
    olderEntry = old;
    entry = next;
  }
  if (ended) {
    diagonal_.resize(k + 1);
  } else if (columns < kMostColumns) {
    diagonal_.push_back(entry);
  }
  const double estimate = diagonal_[(diagonal_.size() - 1) / 2 * 2];

  for (int32_t i = 3; i > 0; --i) last_[i] = last_[i - 1];
  last_[0] = member;
  error_ = std::numeric_limits<double>::infinity();
  if (members_ >= 4) {
    // Never below what rounding of the estimate itself leaves.
    double error = 8 * kEpsilon * std::fabs(estimate);
    for (const double before : previous_) error += std::fabs(estimate - before);
    // The members of a sequence that converges come nearer the estimate
    // one after the other, down to its error. The algorithm also finds a
    // "limit" where there is none: for members that grow (an anti-limit),
    // or that swing about a value without settling (a sum of terms like
    // r^n with |r| = 1 has one).
    bool nearing = true;
    for (int32_t i = 0; i < 3 && nearing; ++i) {
      const double distance = std::fabs(last_[i] - estimate);
      nearing = distance < std::fabs(last_[i + 1] - estimate) || distance <= error;
    }
    if (nearing) error_ = error;
  }
  for (int32_t i = 2; i > 0; --i) previous_[i] = previous_[i - 1];
  previous_[0] = estimate;
  estimate_ = estimate;
}

namespace {

// A panel measured, with the two halves it was split into (indices into
// the list of panels measured; -1 before it is split).
struct Measured {
  double a;
  double b;
  Panel panel;
  int32_t depth;  // how many halvings of the whole range it came from
  int32_t left = -1;
  int32_t right = -1;
};

// The sums over the pieces (indices into the panels measured), in their
// order, and the one with the largest error (the first of equals).
struct Sums {
  double total = 0.0;
  double error = 0.0;
  double rounding = 0.0;
  // Over the pieces shallower than the depth asked for.
  double coarseError = 0.0;
  size_t worst = 0;
};

Sums Sum(const std::vector<Measured>& measured, const std::vector<int32_t>& pieces, int32_t fine) {
  Sums sums;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Measured& piece = measured[static_cast<size_t>(pieces[i])];
    sums.total += piece.panel.integral;
    sums.error += piece.panel.error;
    sums.rounding += piece.panel.rounding;
    if (piece.depth < fine) sums.coarseError += piece.panel.error;
    if (piece.panel.error > measured[static_cast<size_t>(pieces[sums.worst])].panel.error) {
      sums.worst = i;
    }
  }
  return sums;
}

// An error as a key that orders every panel (a NaN, from samples too large
// to combine, counts as the largest).
double ErrorKey(const Panel& panel) {
  return std::isnan(panel.error) ? std::numeric_limits<double>::infinity() : panel.error;
}

// One integration (see Integrate): the panels measured, the pieces the
// range is made of, and their sums.
class Integrator {
 public:
  using Outcome = Integration::Outcome;

  Integrator(double accuracy, int32_t plainPieces, int32_t mostPieces, const PanelSource& measure)
      : accuracy_(accuracy),
        plainLimit_(static_cast<size_t>(std::max<int32_t>(plainPieces, 1))),
        limit_(std::max(plainLimit_, static_cast<size_t>(std::max<int32_t>(mostPieces, 1)))),
        measure_(measure) {}

  Integration Run(double a, double b);

 private:
  // Accurate relative to the answer, or as accurate as rounding of the
  // samples allows (an integral near 0 by cancellation).
  double Tolerance(double value, double rounding) const {
    return std::max(accuracy_ * std::fabs(value), 2 * rounding);
  }
  bool Accurate() const { return sums_.error <= Tolerance(sums_.total, sums_.rounding); }
  Integration Finish(Outcome outcome, double integral, double error) {
    result_.outcome = outcome;
    result_.integral = integral;
    result_.error = error;
    return result_;
  }
  // Splits panel `node` into its halves, measuring them unless they were
  // measured already: kAccurate when done, else why it could not be (too
  // narrow to halve, a sample failed, or the source stopped).
  Outcome Split(int32_t node);
  // The plain rule: the piece with the largest error halved until the
  // total is accurate (or the plain rule can go no further).
  Outcome PlainRule();
  // The search with extrapolation (see Run).
  Integration Search();
  // A level of the search done: the total extrapolated; the result when
  // it is accurate, else the fine pieces of the largest error made coarse.
  bool ExtrapolateLevel(Integration& done);
  // Halves `node`, the top of `heap`, keeping the sums and heaps.
  Outcome Halve(std::vector<int32_t>& heap, int32_t node);
  int32_t DepthOf(int32_t node) const { return measured_[static_cast<size_t>(node)].depth; }
  // The heaps' order: by error, then the earlier panel first.
  bool Below(int32_t x, int32_t y) const {
    const double ex = ErrorKey(measured_[static_cast<size_t>(x)].panel);
    const double ey = ErrorKey(measured_[static_cast<size_t>(y)].panel);
    return ex < ey || (ex == ey && x > y);
  }
  void FileByDepth();
  void TakeSums() {
    sums_ = Sum(measured_, pieces_, fine_);
    errorTaken_ = sums_.error;
  }

  const double accuracy_;
  const size_t plainLimit_;
  const size_t limit_;
  const PanelSource& measure_;
  Integration result_;
  // Every panel measured is kept; each halving measures two.
  std::vector<Measured> measured_;
  std::vector<int32_t> pieces_;
  Sums sums_;
  // The search's pieces are "fine" from depth fine_ on, and kept in two
  // heaps by error; where each piece stands in the list; the error when
  // the sums were last taken in order.
  int32_t fine_ = 0;
  std::vector<int32_t> coarse_;
  std::vector<int32_t> fineHeap_;
  std::vector<int32_t> slot_;
  double errorTaken_ = 0.0;
  Extrapolation extrapolation_;
};

Integrator::Outcome Integrator::Split(int32_t node) {
  if (measured_[static_cast<size_t>(node)].left >= 0) return Outcome::kAccurate;
  const Measured parent = measured_[static_cast<size_t>(node)];
  const double mid = 0.5 * (parent.a + parent.b);
  if (!(parent.a < mid && mid < parent.b)) return Outcome::kInaccurate;
  Panel left;
  Panel right;
  Measurement measurement = measure_(parent.a, mid, left);
  if (measurement == Measurement::kMeasured) measurement = measure_(mid, parent.b, right);
  if (measurement == Measurement::kFailed) return Outcome::kFailed;
  if (measurement == Measurement::kStopped) return Outcome::kStopped;
  if (measured_.size() + 2 > measured_.capacity()) {
    measured_.reserve(measured_.size() + 2 * limit_);
  }
  const auto count = static_cast<int32_t>(measured_.size());
  measured_[static_cast<size_t>(node)].left = count;
  measured_[static_cast<size_t>(node)].right = count + 1;
  measured_.push_back({parent.a, mid, left, parent.depth + 1});
  measured_.push_back({mid, parent.b, right, parent.depth + 1});
  return Outcome::kAccurate;
}

Integration Integrator::Run(double a, double b) {
  Panel whole;
  switch (measure_(a, b, whole)) {
    case Measurement::kMeasured: break;
    case Measurement::kFailed: result_.outcome = Outcome::kFailed; return result_;
    case Measurement::kStopped: return result_;
  }
  // One panel is often enough (the total is summed from 0, as below).
  const double single = 0.0 + whole.integral;
  if (whole.error <= Tolerance(single, whole.rounding)) {
    return Finish(Outcome::kAccurate, single, whole.error);
  }
  // Room for the plain rule's panels is made at once, for the search's
  // when it first measures one (growing the list step by step costs more
  // than the rule).
  measured_.reserve(2 * plainLimit_ + 1);
  measured_.push_back({a, b, whole, 0});
  if (PlainRule() == Outcome::kStopped) return Finish(Outcome::kStopped, 0, 0);
  if (Accurate()) return Finish(Outcome::kAccurate, sums_.total, sums_.error);
  return Search();
}

Integrator::Outcome Integrator::PlainRule() {
  pieces_.assign(1, 0);
  sums_ = Sum(measured_, pieces_, 0);
  while (!Accurate()) {
    if (pieces_.size() >= plainLimit_) break;
    const int32_t node = pieces_[sums_.worst];
    const Outcome halved = Split(node);
    // Too narrow to halve, or a sample failed (in the plain rule's deepest
    // pieces the points can come so near a singular end that they round
    // onto it): the extrapolating search may not need to go that deep.
    if (halved == Outcome::kStopped) return halved;
    if (halved != Outcome::kAccurate) break;
    pieces_[sums_.worst] = measured_[static_cast<size_t>(node)].left;
    pieces_.push_back(measured_[static_cast<size_t>(node)].right);
    sums_ = Sum(measured_, pieces_, 0);
  }
  return Outcome::kAccurate;
}

void Integrator::FileByDepth() {
  coarse_.clear();
  fineHeap_.clear();
  for (const int32_t node : pieces_) (DepthOf(node) < fine_ ? coarse_ : fineHeap_).push_back(node);
  auto below = [this](int32_t x, int32_t y) { return Below(x, y); };
  std::make_heap(coarse_.begin(), coarse_.end(), below);
  std::make_heap(fineHeap_.begin(), fineHeap_.end(), below);
}

Integration Integrator::Search() {
  // The same from the whole range again (the panels measured so far are
  // not measured again), with extrapolation. Pieces are "fine" from depth
  // `fine` on. While the largest error lies in a coarse piece, that piece
  // is halved. Once it lies in a fine one, the coarse pieces are made
  // accurate first; then the total is the next member of the sequence to
  // extrapolate, and the fine pieces with the largest error go one level
  // deeper. Where the integrand is singular at an end (x^p, ln x), the
  // error left in the piece at that end shrinks by the same factor at each
  // level, which the epsilon algorithm removes; elsewhere the levels refine
  // the whole range evenly, and the total becomes accurate by itself.
  // Starting again keeps the pieces at a singular end as wide as the
  // extrapolation allows: the plain rule's deepest ones there sample so
  // close to the end that rounding of the sample points shows.
  //
  // The pieces are kept in two heaps by error, coarse and fine, and the
  // sums are kept up to date as pieces are halved. They are taken again in
  // order (the total in full precision) whenever they decide anything, at
  // every level, and whenever the error has halved since they were last
  // taken, so that what rounding the updates accumulate stays small against
  // the error.
  pieces_.assign(1, 0);
  fine_ = 0;
  FileByDepth();
  slot_.assign(measured_.size(), -1);
  slot_[0] = 0;
  TakeSums();
  while (true) {
    if (Accurate() || sums_.error < 0.5 * errorTaken_) {
      TakeSums();
      if (Accurate()) return Finish(Outcome::kAccurate, sums_.total, sums_.error);
    }
    const bool worstIsFine =
        !fineHeap_.empty() && (coarse_.empty() || Below(coarse_.front(), fineHeap_.front()));
    std::vector<int32_t>* heap = worstIsFine ? &fineHeap_ : &coarse_;
    if (worstIsFine && !coarse_.empty() &&
        sums_.coarseError > 0.5 * Tolerance(sums_.total, sums_.rounding)) {
      heap = &coarse_;
    } else if (worstIsFine) {
      // The coarse pieces are accurate: the total is the next member.
      TakeSums();
      if (sums_.coarseError <= 0.5 * Tolerance(sums_.total, sums_.rounding)) {
        Integration done;
        if (ExtrapolateLevel(done)) return done;
        continue;
      }
      heap = &coarse_;
    }
    const int32_t node = heap->front();
    if (pieces_.size() >= limit_ || DepthOf(node) >= kDeepest) {
      return Finish(Outcome::kInaccurate, sums_.total, sums_.error);
    }
    const Outcome halved = Halve(*heap, node);
    if (halved != Outcome::kAccurate) return Finish(halved, sums_.total, sums_.error);
  }
}

bool Integrator::ExtrapolateLevel(Integration& done) {
  extrapolation_.Add(sums_.total);
  const double estimate = extrapolation_.Estimate();
  const double error = extrapolation_.Error() + sums_.coarseError;
  if (error <= Tolerance(estimate, sums_.rounding)) {
    done = Finish(Outcome::kAccurate, estimate, error);
    return true;
  }
  // The fine pieces of the largest error become coarse.
  fine_ = DepthOf(fineHeap_.front()) + 1;
  FileByDepth();
  TakeSums();
  return false;
}

Integrator::Outcome Integrator::Halve(std::vector<int32_t>& heap, int32_t node) {
  const Outcome halved = Split(node);
  if (halved != Outcome::kAccurate) return halved;
  auto below = [this](int32_t x, int32_t y) { return Below(x, y); };
  std::pop_heap(heap.begin(), heap.end(), below);
  heap.pop_back();
  const Measured& parent = measured_[static_cast<size_t>(node)];
  sums_.total -= parent.panel.integral;
  sums_.error -= parent.panel.error;
  sums_.rounding -= parent.panel.rounding;
  if (parent.depth < fine_) sums_.coarseError -= parent.panel.error;
  const int32_t halves[2] = {parent.left, parent.right};
  // The first half takes the parent's place in the list.
  slot_.resize(measured_.size(), -1);
  const int32_t at = slot_[static_cast<size_t>(node)];
  pieces_[static_cast<size_t>(at)] = halves[0];
  slot_[static_cast<size_t>(halves[0])] = at;
  slot_[static_cast<size_t>(halves[1])] = static_cast<int32_t>(pieces_.size());
  pieces_.push_back(halves[1]);
  for (const int32_t half : halves) {
    const Measured& piece = measured_[static_cast<size_t>(half)];
    sums_.total += piece.panel.integral;
    sums_.error += piece.panel.error;
    sums_.rounding += piece.panel.rounding;
    std::vector<int32_t>& into = piece.depth < fine_ ? coarse_ : fineHeap_;
    if (piece.depth < fine_) sums_.coarseError += piece.panel.error;
    into.push_back(half);
    std::push_heap(into.begin(), into.end(), below);
  }
  return Outcome::kAccurate;
}

}  // namespace

Integration Integrate(double a, double b, double accuracy, int32_t plainPieces, int32_t mostPieces,
                      const PanelSource& measure) {
  Integrator integrator(accuracy, plainPieces, mostPieces, measure);
  return integrator.Run(a, b);
}

}  // namespace tamrix::GaussKronrod
