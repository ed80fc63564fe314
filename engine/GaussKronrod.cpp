#include "engine/GaussKronrod.h"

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

}  // namespace tamrix::GaussKronrod
