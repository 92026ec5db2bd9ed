#include "tarvelo/kpath/band_path.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core {
namespace {

bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool continuesLabel(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::islower(u) != 0 || std::isdigit(u) != 0;
}

/// Splits one segment into labels the way ASE's path parser does: each upper-case letter
/// starts a label that runs over the lower-case letters and digits after it; any other run
/// of characters between labels stands as a label of its own.
std::vector<std::string_view> segmentLabels(std::string_view segment) {
  std::vector<std::string_view> labels;
  std::size_t i = 0;
  while (i < segment.size()) {
    const std::size_t start = i;
    if (isUpper(segment[i])) {
      ++i;
      while (i < segment.size() && continuesLabel(segment[i])) ++i;
    } else {
      while (i < segment.size() && !isUpper(segment[i])) ++i;
    }
    labels.push_back(segment.substr(start, i - start));
  }
  return labels;
}

}  // namespace

KPath kPathFromBandPath(const BandPath& bandPath) {
  KPath segments;
  std::string_view rest = bandPath.path;
  while (true) {
    const std::size_t comma = rest.find(',');
    std::vector<KPoint> segment;
    for (const std::string_view label : segmentLabels(rest.substr(0, comma))) {
      const auto found = std::find_if(bandPath.specialPoints.begin(), bandPath.specialPoints.end(),
                                      [&](const KPoint& point) { return point.label == label; });
      if (found == bandPath.specialPoints.end())
        throw std::runtime_error("The band path '" + bandPath.path + "' names the point '" +
                                 std::string(label) + "', which is not among its special points.");
      segment.push_back(*found);
    }
    if (!segment.empty()) segments.push_back(std::move(segment));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return segments;
}

}  // namespace tarvelo::core
