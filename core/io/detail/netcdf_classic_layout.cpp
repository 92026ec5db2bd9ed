#include "tarvelo/io/detail/netcdf_classic_layout.hpp"

#include <vector>

namespace tarvelo::core::detail {

namespace {

/// Big-endian fields of the header, 4 or 8 bytes wide by version; fails quietly at the end.
class HeaderReader {
 public:
  // libnetcdf's own limits (NC_MAX_NAME, NC_MAX_DIMS, NC_MAX_VARS and NC_MAX_ATTRS, NC_MAX_VAR_DIMS).
  static constexpr std::uint64_t maxName = 256;
  static constexpr std::uint64_t maxDimensions = 1024;
  static constexpr std::uint64_t maxEntries = 8192;
  static constexpr std::uint64_t maxRank = 1024;

  HeaderReader(std::string_view bytes, int version) : bytes_(bytes), version_(version) {}

  bool failed() const { return failed_; }

  std::uint64_t number(std::size_t width) {
    if (failed_ || bytes_.size() - at_ < width) {
      failed_ = true;
      return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + k]);
    at_ += width;
    return value;
  }
  /// A count: 4 bytes, 8 in CDF-5.
  std::uint64_t count() { return number(version_ == 5 ? 8 : 4); }
  /// An offset: 4 bytes in CDF-1, 8 after.
  std::uint64_t offset() { return number(version_ == 1 ? 4 : 8); }

  std::string name() {
    const std::uint64_t length = count();
    if (length > maxName) failed_ = true;
    const std::uint64_t padded = (length + 3) / 4 * 4;
    if (failed_ || padded > bytes_.size() - at_) {
      failed_ = true;
      return {};
    }
    std::string text(bytes_.substr(at_, static_cast<std::size_t>(length)));
    at_ += static_cast<std::size_t>(padded);
    return text;
  }

  void skipBytes(std::uint64_t size) {
    if (failed_ || size > bytes_.size() - at_) {
      failed_ = true;
      return;
    }
    at_ += static_cast<std::size_t>(size);
  }

  /// An attribute list: its values passed over.
  void skipAttributes() {
    const std::uint64_t tag = number(4);
    const std::uint64_t entries = count();
    if (tag == 0) return;
    if (entries > maxEntries) failed_ = true;
    for (std::uint64_t k = 0; k < entries && !failed_; ++k) {
      name();
      const int type = static_cast<int>(number(4));
      const std::uint64_t values = count();
      const std::uint64_t size = typeSize(type);
      if (size == 0 || values > (std::uint64_t{1} << 40)) {
        failed_ = true;
        return;
      }
      skipBytes((values * size + 3) / 4 * 4);
    }
  }

  static std::uint64_t typeSize(int type) {
    switch (type) {
      case 1: case 2: case 7: return 1;   // byte, char, ubyte
      case 3: case 8: return 2;           // short, ushort
      case 4: case 5: case 9: return 4;   // int, float, uint
      case 6: case 10: case 11: return 8;  // double, int64, uint64
      default: return 0;
    }
  }

 private:
  std::string_view bytes_;
  int version_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace

std::optional<NetcdfClassicLayout> netcdfClassicLayout(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 3) != "CDF") return std::nullopt;
  const int version = bytes[3];
  if (version != 1 && version != 2 && version != 5) return std::nullopt;
  HeaderReader header(bytes.substr(4), version);
  NetcdfClassicLayout layout;
  layout.records = header.count();
  // A file being streamed leaves its count of frames to its size.
  if (layout.records == (version == 5 ? ~std::uint64_t{0} : 0xffffffffu)) return std::nullopt;
  // Dimensions: their lengths, the unlimited one 0.
  std::vector<std::uint64_t> dimensions;
  header.number(4);
  const std::uint64_t dimensionCount = header.count();
  if (dimensionCount > HeaderReader::maxDimensions) return std::nullopt;
  for (std::uint64_t k = 0; k < dimensionCount && !header.failed(); ++k) {
    header.name();
    dimensions.push_back(header.count());
  }
  header.skipAttributes();
  header.number(4);
  const std::uint64_t variableCount = header.count();
  if (variableCount > HeaderReader::maxEntries) return std::nullopt;
  for (std::uint64_t k = 0; k < variableCount && !header.failed(); ++k) {
    const std::string name = header.name();
    const std::uint64_t rank = header.count();
    if (rank > HeaderReader::maxRank) return std::nullopt;
    NetcdfClassicLayout::Extent extent;
    for (std::uint64_t d = 0; d < rank && !header.failed(); ++d) {
      const std::uint64_t id = header.count();
      if (id >= dimensions.size()) return std::nullopt;
      if (d == 0 && dimensions[id] == 0) {
        extent.record = true;
      } else if (dimensions[id] == 0 && d + 1 < rank) {
        // libnetcdf 4.9 divides by the product of the dimensions before this one's successor:
        // a zero there (the unlimited one out of its place, or an empty one) would end the process.
        return std::nullopt;
      }
    }
    header.skipAttributes();
    const int type = static_cast<int>(header.number(4));
    if (HeaderReader::typeSize(type) == 0 || (version != 5 && type > 6)) return std::nullopt;
    extent.size = header.count();
    extent.begin = header.offset();
    // Variables of 4 GiB or more have no size of their own in CDF-1 and CDF-2.
    if (version != 5 && extent.size == 0xffffffffu) return std::nullopt;
    if (extent.record) layout.recordSize += extent.size;
    layout.variables[name] = extent;
  }
  if (header.failed()) return std::nullopt;
  return layout;
}

}  // namespace tarvelo::core::detail
