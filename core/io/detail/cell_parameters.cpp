/*
 * Turns cell lengths and angles into lattice vectors, working out the direction of c from the
 * three cosines and rejecting angles that cannot close a cell.
 */
#include "tarvelo/io/detail/cell_parameters.hpp"

#include <cmath>
#include <numbers>

namespace tarvelo::core::detail {

namespace {

// Twice the spacing of doubles at 90, as ASE takes it.
constexpr double rightAngleTolerance = 2 * 1.4210854715202004e-14;

double cosineOf(double degrees) {
  // The cosine of 90 degrees computed from a rounded pi is about 6e-17, which would tilt a
  // right-angled cell slightly.
  if (std::abs(std::abs(degrees) - 90.0) < rightAngleTolerance) return 0.0;
  return std::cos(degrees * std::numbers::pi / 180.0);
}

}  // namespace

std::optional<Cell> cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma) {
  const double cosAlpha = cosineOf(alpha);
  const double cosBeta = cosineOf(beta);
  double cosGamma = 0.0;
  double sinGamma = 1.0;
  if (std::abs(gamma - 90.0) < rightAngleTolerance) {
  } else if (std::abs(gamma + 90.0) < rightAngleTolerance) {
    sinGamma = -1.0;
  } else {
    cosGamma = std::cos(gamma * std::numbers::pi / 180.0);
    sinGamma = std::sin(gamma * std::numbers::pi / 180.0);
  }
  if (sinGamma == 0.0) return std::nullopt;
  const double cx = cosBeta;
  const double cy = (cosAlpha - cosBeta * cosGamma) / sinGamma;
  const double czSquared = 1.0 - cx * cx - cy * cy;
  // Angles of 60, 60, 60 give 1 - 0.25 - 0.083 = 0.667, while 30, 30, 90 give 1 - 0.75 - 0.75 =
  // -0.5 and no cell. The negated test also turns away NaN.
  if (!(czSquared >= 0.0)) return std::nullopt;
  Cell cell;
  cell.a = {a, 0.0, 0.0};
  cell.b = {b * cosGamma, b * sinGamma, 0.0};
  cell.c = {c * cx, c * cy, c * std::sqrt(czSquared)};
  cell.pbc = {true, true, true};
  return cell;
}

}  // namespace tarvelo::core::detail
