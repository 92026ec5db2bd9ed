#pragma once

// The compressed coordinates of an XTC frame: integers (nm times the precision) relative to the
// frame's smallest, packed into as few bits as their range needs; runs of atoms close to the one
// before them are packed as small differences, their bit width adapting from run to run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core::detail {

/// The fields that come before the packed bits in an XTC frame.
struct XtcPacking {
  float precision = 0.0f;    ///< integers per nm
  std::int32_t minimum[3]{};  ///< smallest integer coordinate along x, y, z
  std::int32_t maximum[3]{};  ///< largest
  std::int32_t smallBits = 0;  ///< index of the first run's size in the table of small sizes
};

/// Decodes `atoms` atoms from `bits` into `coordinates` (x, y, z per atom, nm), which it
/// replaces. Returns an empty string, or what is wrong with the data as a phrase ("the packed
/// coordinates end before atom 12"); never reads outside `bits`.
std::string decodeXtcCoordinates(const XtcPacking& packing, std::string_view bits, std::size_t atoms,
                                 std::vector<float>& coordinates);

}  // namespace tarvelo::core::detail
