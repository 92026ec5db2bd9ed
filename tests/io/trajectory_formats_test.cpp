#include "tarvelo/io/trajectory_formats.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

TEST(TrajectoryFormats, EachFormatIsDescribedOnceWithItsReader) {
  std::set<std::string_view> names;
  for (const TrajectoryFormat& format : trajectoryFormats()) {
    SCOPED_TRACE(std::string(format.name));
    EXPECT_TRUE(names.insert(format.name).second);
    EXPECT_EQ(trajectoryFormatNamed(format.name), &format);
    EXPECT_TRUE(format.article == "a" || format.article == "an");
    for (std::string_view extension : format.extensions)
      if (!extension.empty()) {
        EXPECT_EQ(extension[0], '.');
        for (char c : extension) EXPECT_FALSE(c >= 'A' && c <= 'Z');
      }
    // Text formats have their reader over lines; binary ones over bytes, but for NetCDF, which
    // libnetcdf opens itself and which therefore cannot come through a pipe.
    EXPECT_EQ(detail::textReaderOf(format.name) != nullptr, !format.binary);
    EXPECT_EQ(detail::isNativeFormat(format.name), !format.binary);
    EXPECT_EQ(detail::isBinaryFormat(format.name), format.binary);
    if (format.binary) {
      EXPECT_EQ(detail::binaryReaderOf(format.name) != nullptr, format.pipes);
      EXPECT_NE(detail::contentTestOf(format.name), nullptr);
    }
  }
  EXPECT_EQ(trajectoryFormatNamed("netcdftrajectory"), trajectoryFormatNamed("netcdf"));
  EXPECT_EQ(trajectoryFormatNamed("cif"), nullptr);
  EXPECT_EQ(detail::textReaderOf("dcd"), nullptr);
}

TEST(TrajectoryFormats, UnitsAndListsComeFromTheTable) {
  EXPECT_EQ(trajectoryFormatNamed("xtc")->angstromsPerLength, 10.0);
  EXPECT_EQ(trajectoryFormatNamed("gromacs")->angstromsPerLength, 10.0);
  EXPECT_EQ(trajectoryFormatNamed("dcd")->angstromsPerLength, 1.0);
  EXPECT_EQ(binaryFormatTitles(), "DCD, XTC, TRR and NetCDF");
  EXPECT_EQ(binaryFormatTitles(""), "DCD, XTC, TRR, NetCDF");
  EXPECT_EQ(binaryFormatTitles(" or "), "DCD, XTC, TRR or NetCDF");
}

TEST(TrajectoryFormats, ABinaryExtensionNamesItsFormatInAnyCase) {
  const struct {
    const char* path;
    const char* format;
  } cases[] = {
      {"run.xtc", "xtc"}, {"run.XTC", "xtc"}, {"a/b.Dcd", "dcd"}, {"md.trr", "trr"},  {"md.nc", "netcdf"},
      {"md.NCDF", "netcdf"}, {"md.netcdf", "netcdf"}, {"x.xtc/run", ""}, {"run.xyz", ""}, {"run", ""},
      {"xtc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::binaryFormatOfName(c.path), c.format) << c.path;
}

TEST(TrajectoryFormats, TheLayoutListsTheTablesFormats) {
  std::ifstream readme(TARVELO_LAYOUT_PAGE);
  std::string line;
  while (std::getline(readme, line) && line.rfind("- `core/io/`", 0) != 0) {
  }
  // In the table's order, the binary ones as the list of a sentence.
  std::size_t at = 0;
  for (const TrajectoryFormat& format : trajectoryFormats()) {
    if (format.binary) continue;
    at = line.find(" " + std::string(format.title) + ",", at);
    ASSERT_NE(at, std::string::npos) << format.title << " in: " << line;
    at += format.title.size();
  }
  EXPECT_NE(line.find("the binary " + binaryFormatTitles() + " trajectories"), std::string::npos) << line;
}

}  // namespace
}  // namespace tarvelo::test
