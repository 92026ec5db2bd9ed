/*
 * Pins the exact wording of file errors: the verb, the path in quotes, an optional reason after a
 * colon, and a closing full stop.
 */
#include "tarvelo/structure/detail/fail.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core::detail;
namespace {

TEST(Fail, FileFailuresQuoteThePathAndEndTheSentence) {
  EXPECT_EQ(fileFailure("read", "a b.cif"), "Could not read 'a b.cif'.");
  EXPECT_EQ(fileFailure("read", "x", "it is a directory"), "Could not read 'x': it is a directory.");
  try {
    failOnFile("open", "/missing/frames.xyz", ENOENT);
    // Reached only if failOnFile returns; without this line a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Could not open '/missing/frames.xyz': No such file or directory.");
  }
}

TEST(Fail, SystemReasonsAreStrerrorsText) {
  // The last three are no ordinary error numbers, yet must still give the C library's text.
  for (const int errorNumber : {ENOENT, EISDIR, ENOTDIR, EACCES, ENOSPC, 0, -1, 99999})
    EXPECT_EQ(systemReason(errorNumber), std::strerror(errorNumber)) << errorNumber;
}

}  // namespace
}  // namespace tarvelo::test
