/*
 * Counts the atom pairs closer than a cutoff with a grid of cells. One pass assigns each atom to a
 * cell and counts the cells' atoms, prefix sums turn the counts into start offsets, and a second
 * pass copies the positions into cell order. The pair loops then compare each occupied cell with
 * itself and with half of its neighbours, reading neighbour cells and image shifts from tables
 * made beforehand. The member vectors are refilled on each call, so only their capacity carries
 * over, and one object must not serve two calls at once.
 */
#include "analysis/bare_cell_list.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace tarvelo::bench {

std::size_t BareCellList::countPairs(const core::Structure& s, double cutoff) {
  const std::array<double, 3> length{s.cell.a.x, s.cell.b.y, s.cell.c.z};
  std::array<double, 3> low{0, 0, 0}, span = length;
  std::array<std::int64_t, 3> cells{};
  for (int k = 0; k < 3; ++k) {
    if (!s.cell.pbc[k]) {
      double lo = INFINITY, hi = -INFINITY;
      for (const core::Atom& atom : s.atoms) {
        const double x = (&atom.position.x)[k];
        lo = std::min(lo, x);
        hi = std::max(hi, x);
      }
      low[k] = lo;
      // A flat sheet has hi - lo = 0. The cutoff as lower bound keeps the span above zero for the
      // division below and gives such an axis one cell.
      span[k] = std::max(hi - lo, cutoff);
    }
    // Truncation keeps cells at least a cutoff wide, so adjacent cells are enough: a span of 10
    // with cutoff 1.75 gives 5 cells of 2.0.
    cells[k] = std::max<std::int64_t>(1, static_cast<std::int64_t>(span[k] / cutoff));
    // With two cells, the steps -1 and +1 would reach the same neighbour and its pairs would be
    // visited twice.
    if (s.cell.pbc[k] && cells[k] < 3)
      throw std::invalid_argument("the bare pass needs three cells per periodic axis");
  }
  const std::size_t cellCount = static_cast<std::size_t>(cells[0] * cells[1] * cells[2]);
  const std::size_t n = s.atoms.size();
  cellStart_.assign(cellCount + 1, 0);
  cellOf_.resize(n);
  wrapped_.resize(n);
  sorted_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::array<std::int64_t, 3> c{};
    core::Vec3& wrapped = wrapped_[i];
    for (int k = 0; k < 3; ++k) {
      double x = (&s.atoms[i].position.x)[k] - low[k];
      if (s.cell.pbc[k]) x -= std::floor(x / length[k]) * length[k];
      (&wrapped.x)[k] = x;
      // The topmost atom of an open axis has x equal to the span and would land in cell cells[k];
      // the clamp puts it in the last one.
      c[k] = std::clamp<std::int64_t>(static_cast<std::int64_t>(x / span[k] * static_cast<double>(cells[k])),
                                      0, cells[k] - 1);
    }
    cellOf_[i] = static_cast<std::uint32_t>((c[0] * cells[1] + c[1]) * cells[2] + c[2]);
    ++cellStart_[cellOf_[i] + 1];
  }
  // Counts 2, 0, 3 stand as 0, 2, 0, 3 and become 0, 2, 2, 5: cell c holds the atoms from
  // cellStart_[c] up to cellStart_[c + 1].
  for (std::size_t c = 0; c < cellCount; ++c) cellStart_[c + 1] += cellStart_[c];
  // Atoms in cell order: the pair loops read contiguous positions.
  next_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (std::size_t i = 0; i < n; ++i) sorted_[next_[cellOf_[i]]++] = wrapped_[i];

  // Per axis, coordinate and step -1, 0, +1: the neighbouring cell's coordinate (-1 beyond a
  // non-periodic end) and the lattice shift of its image, so that the pair loops do not branch on
  // the cell's edges.
  std::array<std::vector<std::array<std::int64_t, 3>>, 3> to;
  std::array<std::vector<std::array<double, 3>>, 3> shiftOf;
  for (int k = 0; k < 3; ++k) {
    to[k].resize(static_cast<std::size_t>(cells[k]));
    shiftOf[k].resize(static_cast<std::size_t>(cells[k]));
    for (std::int64_t c = 0; c < cells[k]; ++c)
      for (int step = -1; step <= 1; ++step) {
        std::int64_t t = c + step;
        double shift = 0.0;
        // With 5 periodic cells, step -1 from cell 0 gives t = -1: the neighbour is cell 4, its
        // atoms shifted down by one length.
        if (t < 0 || t >= cells[k]) {
          shift = s.cell.pbc[k] ? (t < 0 ? -length[k] : length[k]) : 0.0;
          t = s.cell.pbc[k] ? (t + cells[k]) % cells[k] : -1;
        }
        to[k][static_cast<std::size_t>(c)][static_cast<std::size_t>(step + 1)] = t;
        shiftOf[k][static_cast<std::size_t>(c)][static_cast<std::size_t>(step + 1)] = shift;
      }
  }
  const double cut2 = cutoff * cutoff;
  std::size_t pairs = 0;
  for (std::int64_t cx = 0; cx < cells[0]; ++cx)
    for (std::int64_t cy = 0; cy < cells[1]; ++cy)
      for (std::int64_t cz = 0; cz < cells[2]; ++cz) {
        const std::size_t home = static_cast<std::size_t>((cx * cells[1] + cy) * cells[2] + cz);
        const std::uint32_t homeBegin = cellStart_[home], homeEnd = cellStart_[home + 1];
        if (homeBegin == homeEnd) continue;
        const std::array<std::int64_t, 3> at{cx, cy, cz};
        // The home cell and the 13 neighbours of a half shell: each pair of cells once.
        for (int d = 13; d < 27; ++d) {
          // d = 13 decodes to 1, 1, 1, the zero step of the home cell; 14 decodes to 1, 1, 2, the
          // next cell along z.
          const std::array<int, 3> step{d / 9, d / 3 % 3, d % 3};
          std::array<std::int64_t, 3> c{};
          core::Vec3 shift{0, 0, 0};
          bool inside = true;
          for (int k = 0; k < 3; ++k) {
            const auto ck = static_cast<std::size_t>(at[k]);
            c[k] = to[k][ck][static_cast<std::size_t>(step[k])];
            inside = inside && c[k] >= 0;
            (&shift.x)[k] = shiftOf[k][ck][static_cast<std::size_t>(step[k])];
          }
          if (!inside) continue;
          const std::size_t other = static_cast<std::size_t>((c[0] * cells[1] + c[1]) * cells[2] + c[2]);
          const std::uint32_t otherEnd = cellStart_[other + 1];
          for (std::uint32_t i = homeBegin; i < homeEnd; ++i) {
            // Taking the shift off atom i once equals adding it to each atom j of the other cell.
            const core::Vec3 p = sorted_[i] - shift;
            // Within the home cell j starts after i, so no atom meets itself and no pair counts
            // twice.
            for (std::uint32_t j = other == home ? i + 1 : cellStart_[other]; j < otherEnd; ++j) {
              const core::Vec3 v = sorted_[j] - p;
              pairs += v.x * v.x + v.y * v.y + v.z * v.z < cut2;
            }
          }
        }
      }
  return pairs;
}

}  // namespace tarvelo::bench
