#pragma once

#include "tarvelo/picture/detail/carbon_networks.hpp"
#include "tarvelo/picture/detail/sheet_projection.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <vector>

namespace tarvelo::core::detail {

/// Carbon sheets lying one over another along the view's normal, each to be drawn on its own: one
/// drawn over another would hide it.
struct StackedSheets {
  std::size_t count = 1;                  ///< sheets; 1 when nothing is stacked
  std::vector<std::int32_t> sheetOfAtom;  ///< each atom's sheet, the lowest along the normal first; empty when count is 1
  std::vector<double> height;             ///< each sheet's mean height of its ring atoms along the normal, Å
};

/// Two sheets closer than this along the normal (Å, between their nearest atoms) are one sheet
/// with some roughness: graphite's layers lie 3.35 Å apart.
inline constexpr double sheetGap = 1.5;

/// The frame's carbon networks, made whole; networks whose heights along the normal overlap (or
/// come closer than sheetGap) are one sheet. The sheets are stacked when two of them overlap in the
/// drawing plane. One sheet, without looking further, when the view's normalExtent is within
/// sheetGap. Every atom outside the rings goes to the sheet nearest its height.
StackedSheets stackedSheets(const Structure& frame, const CarbonNetworks& networks,
                            const SheetProjection& view);

}  // namespace tarvelo::core::detail
