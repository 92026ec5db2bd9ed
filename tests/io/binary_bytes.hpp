#pragma once

// Binary trajectories written byte by byte, for the variants and faults no writer at hand makes.

#include "tarvelo/structure/vec3.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvelo::test {

/// Bytes in one byte order.
struct Bytes {
  bool big = false;
  std::string data;

  Bytes& u32(std::uint32_t v) {
    for (int k = 0; k < 4; ++k) data += static_cast<char>((v >> (big ? 24 - 8 * k : 8 * k)) & 0xff);
    return *this;
  }
  Bytes& u64(std::uint64_t v) {
    for (int k = 0; k < 8; ++k) data += static_cast<char>((v >> (big ? 56 - 8 * k : 8 * k)) & 0xff);
    return *this;
  }
  Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
  Bytes& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }
  Bytes& text(const std::string& t) {
    data += t;
    return *this;
  }
};

/// A DCD file as CHARMM (with `cells`) or X-PLOR (without) writes it.
struct DcdLayout {
  bool big = false;
  bool wideMarkers = false;  ///< 64-bit record markers
  bool cells = true;
  bool fourth = false;       ///< a fourth coordinate record per frame
  std::int32_t fixed = 0;
  std::vector<std::vector<core::Vec3>> frames;
  std::vector<std::array<double, 6>> unitCells;  ///< as stored: A, gamma, B, beta, alpha, C
  std::int32_t version = 24;                     ///< the CHARMM version the header names (NAMD and LAMMPS write 24)
};

inline std::string dcdRecord(const DcdLayout& layout, const std::string& content) {
  Bytes b{layout.big, {}};
  if (layout.wideMarkers)
    b.u64(content.size());
  else
    b.u32(static_cast<std::uint32_t>(content.size()));
  b.text(content);
  if (layout.wideMarkers)
    b.u64(content.size());
  else
    b.u32(static_cast<std::uint32_t>(content.size()));
  return b.data;
}

inline std::string dcdFile(const DcdLayout& layout) {
  const std::size_t atoms = layout.frames.empty() ? 0 : layout.frames[0].size();
  Bytes header{layout.big, "CORD"};
  header.i32(static_cast<std::int32_t>(layout.frames.size())).i32(0).i32(1);
  for (int k = 3; k < 8; ++k) header.i32(0);
  header.i32(layout.fixed).f32(0.01f).i32(layout.cells ? 1 : 0).i32(layout.fourth ? 1 : 0);
  for (int k = 12; k < 19; ++k) header.i32(0);
  header.i32(layout.version);
  Bytes title{layout.big, {}};
  title.i32(1).text(std::string(80, ' '));
  Bytes count{layout.big, {}};
  count.i32(static_cast<std::int32_t>(atoms));
  std::string file =
      dcdRecord(layout, header.data) + dcdRecord(layout, title.data) + dcdRecord(layout, count.data);
  for (std::size_t f = 0; f < layout.frames.size(); ++f) {
    if (layout.cells) {
      Bytes cell{layout.big, {}};
      for (double v : layout.unitCells.at(f)) cell.f64(v);
      file += dcdRecord(layout, cell.data);
    }
    for (int axis = 0; axis < 3; ++axis) {
      Bytes values{layout.big, {}};
      for (const core::Vec3& p : layout.frames[f])
        values.f32(static_cast<float>(axis == 0 ? p.x : axis == 1 ? p.y : p.z));
      file += dcdRecord(layout, values.data);
    }
    if (layout.fourth) file += dcdRecord(layout, std::string(4 * atoms, '\0'));
  }
  return file;
}

/// An XTC frame of at most 9 atoms, whose coordinates (nm) are written as they are.
inline std::string xtcPlainFrame(const std::vector<core::Vec3>& nm, const std::array<float, 9>& box, int step = 0) {
  Bytes b{true, {}};
  b.u32(1995).i32(static_cast<std::int32_t>(nm.size())).i32(step).f32(0.5f * static_cast<float>(step));
  for (float v : box) b.f32(v);
  b.i32(static_cast<std::int32_t>(nm.size()));
  for (const core::Vec3& p : nm) b.f32(static_cast<float>(p.x)).f32(static_cast<float>(p.y)).f32(static_cast<float>(p.z));
  return b.data;
}

/// The start of a packed XTC frame, up to and with the length of the packed bytes.
inline Bytes xtcPackedHead(std::int32_t atoms, float precision, std::int32_t smallBits, std::uint32_t length) {
  Bytes b{true, {}};
  b.u32(1995).i32(atoms).i32(0).f32(0.0f);
  for (int k = 0; k < 9; ++k) b.f32(k % 4 == 0 ? 2.0f : 0.0f);
  b.i32(atoms).f32(precision);
  for (int k = 0; k < 3; ++k) b.i32(0);
  for (int k = 0; k < 3; ++k) b.i32(100);
  b.i32(smallBits).u32(length);
  return b;
}

/// A TRR frame of positions (nm) and a box, in floats (`real` 4) or doubles (8).
inline std::string trrFrame(const std::vector<core::Vec3>& nm, const std::array<double, 9>* box, int real,
                            bool velocities = false) {
  Bytes b{true, {}};
  b.u32(1993).i32(13).i32(12).text("GMX_trn_file");
  const auto n = static_cast<std::int32_t>(nm.size());
  const std::int32_t vectors = 3 * n * real;
  // ir, e, box, vir, pres, top, sym, x, v, f
  b.i32(0).i32(0).i32(box ? 9 * real : 0).i32(0).i32(0).i32(0).i32(0);
  b.i32(velocities ? 0 : vectors).i32(velocities ? vectors : 0).i32(0);
  b.i32(n).i32(0).i32(0);
  const auto put = [&](double v) {
    if (real == 4) b.f32(static_cast<float>(v)); else b.f64(v);
  };
  put(0.0);
  put(0.0);
  if (box)
    for (double v : *box) put(v);
  for (const core::Vec3& p : nm) {
    put(p.x);
    put(p.y);
    put(p.z);
  }
  return b.data;
}

}  // namespace tarvelo::test
