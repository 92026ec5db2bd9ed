#pragma once

#include <cstdint>

namespace tarvelo::core {

/// An integer lattice translation na·a + nb·b + nc·c; (0, 0, 0) inside the cell.
struct LatticeShift {
  std::int64_t na = 0;  ///< cells along a
  std::int64_t nb = 0;  ///< cells along b
  std::int64_t nc = 0;  ///< cells along c

  friend bool operator==(const LatticeShift&, const LatticeShift&) = default;
};

/// The translation by both shifts.
inline LatticeShift operator+(const LatticeShift& l, const LatticeShift& r) {
  return {l.na + r.na, l.nb + r.nb, l.nc + r.nc};
}
/// The opposite translation.
inline LatticeShift operator-(const LatticeShift& s) { return {-s.na, -s.nb, -s.nc}; }
/// True for no translation.
inline bool isZero(const LatticeShift& s) { return s.na == 0 && s.nb == 0 && s.nc == 0; }

}  // namespace tarvelo::core
