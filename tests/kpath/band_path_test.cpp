/*
 * Checks how the path string of a BandPath is cut into segments at commas and each segment into
 * labels, which are then looked up among its special points. Labels are compared through labelsOf,
 * coordinates by exact equality, since a point is taken from the table and not calculated.
 */
#include "tarvelo/kpath/band_path.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::test {
using namespace tarvelo::core;
namespace {

std::vector<std::vector<std::string>> labelsOf(const KPath& path) {
  std::vector<std::vector<std::string>> labels;
  for (const auto& segment : path) {
    labels.emplace_back();
    for (const KPoint& point : segment) labels.back().push_back(point.label);
  }
  return labels;
}

const BandPath fcc{{{"G", {0, 0, 0}},
                    {"K", {0.375, 0.375, 0.75}},
                    {"L", {0.5, 0.5, 0.5}},
                    {"U", {0.625, 0.25, 0.625}},
                    {"W", {0.5, 0.25, 0.75}},
                    {"X", {0.5, 0, 0.5}}},
                   "GXWKGLUWLK,UX"};

TEST(KPathFromBandPath, SplitsAtCommasAndLooksUpEachLabel) {
  const KPath path = kPathFromBandPath(fcc);
  EXPECT_EQ(labelsOf(path), (std::vector<std::vector<std::string>>{
                                {"G", "X", "W", "K", "G", "L", "U", "W", "L", "K"}, {"U", "X"}}));
  EXPECT_EQ(path[0][3].k, (std::array<double, 3>{0.375, 0.375, 0.75}));
  EXPECT_EQ(path[1][1].k, (std::array<double, 3>{0.5, 0, 0.5}));
}

TEST(KPathFromBandPath, LabelsRunOverLowerCaseLettersAndDigits) {
  // A label runs from an upper-case letter over the lower-case letters and digits behind it, so
  // Y1SigmaG gives Y1, Sigma and G. The empty piece between the two commas adds no segment.
  const BandPath bct{{{"G", {0, 0, 0}}, {"X", {0, 0, 0.5}}, {"Y1", {0.1, 0.2, 0.3}}, {"Sigma", {0.4, 0, 0}}},
                     "GXY1SigmaG,,Y1X"};
  EXPECT_EQ(labelsOf(kPathFromBandPath(bct)),
            (std::vector<std::vector<std::string>>{{"G", "X", "Y1", "Sigma", "G"}, {"Y1", "X"}}));
  EXPECT_TRUE(kPathFromBandPath(BandPath{{}, ""}).empty());
}

TEST(KPathFromBandPath, UnknownLabelIsAnError) {
  // The lookup minds case, so gX fails although G is a special point, and a bad label in a later
  // segment fails the whole path.
  for (const char* text : {"GXQ", "GX,Y", "gX"}) {
    BandPath bandPath = fcc;
    bandPath.path = text;
    EXPECT_THROW(kPathFromBandPath(bandPath), std::runtime_error) << text;
  }
  try {
    kPathFromBandPath(BandPath{fcc.specialPoints, "GXQ"});
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "The band path 'GXQ' names the point 'Q', which is not among its special points.");
  }
}

}  // namespace
}  // namespace tarvelo::test
