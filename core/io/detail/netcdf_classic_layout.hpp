#pragma once

// Where a classic NetCDF file (CDF-1, CDF-2, CDF-5) keeps its variables, read from its header:
// libnetcdf reads the bytes missing from a file cut short as zeros, so a reader compares the
// file's size with what the header says it holds.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::core::detail {

struct NetcdfClassicLayout {
  std::uint64_t records = 0;     ///< frames the header counts
  std::uint64_t recordSize = 0;  ///< bytes from one frame of a record variable to the next
  /// Per variable: the offset of its first value (of its first frame) and its bytes (per frame).
  struct Extent {
    std::uint64_t begin = 0;
    std::uint64_t size = 0;
    bool record = false;
  };
  std::map<std::string, Extent> variables;
};

/// The layout the header at the start of `bytes` describes; empty when it is no classic header,
/// does not fit in `bytes`, or passes libnetcdf's limits (more names, dimensions or attributes
/// than it allows, values beyond the header): libnetcdf would allocate what such a header
/// claims before it looks further, so no such file is handed to it.
std::optional<NetcdfClassicLayout> netcdfClassicLayout(std::string_view bytes);

}  // namespace tarvelo::core::detail
