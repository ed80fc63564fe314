// The Newton solver's matrix inversion leaves out the work that cannot
// change an entry of the inverse. These tests run it beside the plain
// Gauss-Jordan elimination over whole rows on many matrices (dense, banded,
// with zeros of both signs, with entries that overflow or underflow on the
// way, singular) and compare the answers and every entry bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/EquationSet.h"

namespace tamrix {
namespace {

using Matrix = std::vector<std::vector<double>>;

class Inverter : public EquationSet {
 public:
  using EquationSet::InvertBySpans;
  using EquationSet::InvertDense;
  using EquationSet::kDenseInversionLimit;
  using EquationSet::OtherMatrixInverter;
};

// The elimination over whole rows, every entry of every row at every step.
int32_t PlainInverter(Matrix& a, int32_t n) {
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

std::vector<uint64_t> Bits(const Matrix& m) {
  std::vector<uint64_t> bits;
  for (const auto& row : m) {
    for (const double x : row) bits.push_back(std::bit_cast<uint64_t>(x));
  }
  return bits;
}

TEST(MatrixInversion, SameEntriesAsThePlainElimination) {
  std::mt19937 random(110);
  std::uniform_real_distribution<double> uniform(-1, 1);
  auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  Inverter inverter;  // one inverter for all: its working storage is reused
  int inverted = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const int32_t n = 1 + pick(trial < 3000 ? 12 : 40);
    const int kind = pick(6);
    const int band = pick(3);
    Matrix m(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        double x = uniform(random);
        // Banded matrices (as Jacobians of chains of equations are), with
        // zeros of either sign outside the band, and sparse ones.
        if (kind <= 2 && std::abs(i - j) > band) x = kind == 1 ? -0.0 : 0.0;
        if (kind == 3 && pick(3) != 0) x = pick(2) ? -0.0 : 0.0;
        // Small integers: exact cancellations, zero pivots, singular rows.
        if (kind == 4) x = pick(4) - 1.5 > 0 ? pick(3) - 1 : -(pick(2));
        m[i][j] = x;
      }
      if (kind == 0) m[i][i] += 4 * (pick(2) ? 1 : -1);
    }
    // Entries whose elimination overflows, or whose pivots are so small
    // that their reciprocals are infinite.
    if (kind == 5) {
      const double scale = pick(2) ? 1e300 : 1e-310;
      for (int32_t j = 0; j < n; ++j) m[pick(n)][j] *= scale;
    }
    Matrix plain = m;
    Matrix mine = m;
    const int32_t expected = PlainInverter(plain, n);
    ASSERT_EQ(inverter.OtherMatrixInverter(mine, n), expected) << "trial " << trial;
    ASSERT_EQ(Bits(mine), Bits(plain)) << "trial " << trial;
    if (expected == 0) ++inverted;
  }
  EXPECT_GT(inverted, 2000);
}

// The two eliminations the inverter chooses between by order give the same
// answer and the same entries, refused matrices (singular ones, and those
// holding a NaN or an infinity) left as they were, at every order: each
// kind of matrix below is inverted by both, from order 1 to beyond the
// order where the inverter switches from one to the other.
TEST(MatrixInversion, DenseAndSpanEliminationsAgree) {
  enum Kind { kDense, kBanded, kSparse, kTies, kRepeatedRow, kNotFinite, kExtreme, kKinds };
  std::mt19937 random(1110);
  std::uniform_real_distribution<double> uniform(-1, 1);
  auto pick = [&random](int count) { return static_cast<int>(random() % count); };
  auto make = [&](Kind kind, int32_t n) {
    Matrix m(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    const int band = pick(3);
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        double& x = m[i][j];
        switch (kind) {
          case kBanded:
            x = std::abs(i - j) <= band ? uniform(random) : (pick(2) ? -0.0 : 0.0);
            break;
          case kSparse: x = pick(3) == 0 ? uniform(random) : (pick(2) ? -0.0 : 0.0); break;
          // Entries of equal magnitude: ties for the pivot, exact cancellations.
          case kTies: x = (pick(2) ? 1 : -1) * (pick(3) == 0 ? 0.0 : 1 + pick(2)); break;
          default: x = uniform(random); break;
        }
      }
    }
    if (kind == kRepeatedRow && n > 1) m[pick(n)] = m[pick(n)];
    if (kind == kNotFinite) {
      const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
      m[pick(n)][pick(n)] = odd[pick(3)];
    }
    if (kind == kExtreme) {
      const double scale = pick(2) ? 1e300 : 1e-310;
      for (int32_t j = 0; j < n; ++j) m[pick(n)][j] *= scale;
    }
    return m;
  };
  Inverter dense;
  Inverter spans;
  int inverted = 0;
  int refused = 0;
  for (int32_t n = 1; n <= Inverter::kDenseInversionLimit + 12; ++n) {
    for (int kind = 0; kind < kKinds; ++kind) {
      for (int trial = 0; trial < (n <= 16 ? 40 : 6); ++trial) {
        const Matrix m = make(static_cast<Kind>(kind), n);
        Matrix byDense = m;
        Matrix bySpans = m;
        const int32_t answer = dense.InvertDense(byDense, n);
        ASSERT_EQ(answer, spans.InvertBySpans(bySpans, n)) << "n " << n << " kind " << kind;
        ASSERT_EQ(Bits(byDense), Bits(bySpans)) << "n " << n << " kind " << kind;
        if (answer == 0) {
          ++inverted;
        } else {
          ++refused;
          ASSERT_EQ(Bits(byDense), Bits(m)) << "n " << n << " kind " << kind;
        }
        if (kind == kNotFinite) {
          EXPECT_EQ(answer, -1);
        }
      }
    }
  }
  EXPECT_GT(inverted, 2000);
  EXPECT_GT(refused, 1000);
}

}  // namespace
}  // namespace tamrix
