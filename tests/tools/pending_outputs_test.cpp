/*
 * Runs PendingOutputs on real files in a temporary directory, before and after a commit. A set is
 * opened with the final paths of the report, the annotation and the picture directory, content
 * goes into the staged files, and commit() moves them into place. The tests look at the disk in
 * between: staged entries are found by their name prefix and their permissions are read back.
 * After a failed commit the old content must still be there and no staged entry may be left over.
 */
#include "pending_outputs.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

using tarvelo::tools::PendingOutputs;
using tarvelo::tools::WriteFailure;
namespace fs = std::filesystem;

// Looks only at the direct entries of the directory, in no defined order, so callers must not rely
// on which staged path comes first.
std::vector<fs::path> stagedIn(const fs::path& directory) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().rfind(".tarvelo-", 0) == 0) paths.push_back(entry.path());
  return paths;
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  // lstat reports a symbolic link itself, not its target. A path that cannot be read gives 0,
  // which matches neither expected mode and so fails the check.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Until the commit the staged files are the user's alone, under short names.
TEST(PendingOutputs, StagedFilesArePrivate) {
  const TempDir dir;
  PendingOutputs outputs(dir.file("report.json"), "", dir.file("pictures"));
  outputs.pictures()->write("frame-000000.svg", "<svg/>");
  const std::vector<fs::path> staged = stagedIn(dir.path());
  // The report and the picture directory; the empty annotation path stages nothing.
  ASSERT_EQ(staged.size(), 2u);
  for (const fs::path& path : staged) {
    // ".tarvelo-" takes 9 of the 15 characters, which leaves 6 to tell staged names apart.
    EXPECT_EQ(path.filename().string().size(), 15u) << path;
    EXPECT_EQ(modeOf(path), fs::is_directory(path) ? 0700u : 0600u) << path;
  }
  // A name planted in the staging directory is never written through.
  const fs::path directory = fs::is_directory(staged[0]) ? staged[0] : staged[1];
  const std::string victim = dir.write("victim", "mine\n");
  fs::create_symlink(victim, directory / "frame-000001.svg");
  EXPECT_THROW(outputs.pictures()->write("frame-000001.svg", "<svg/>"), WriteFailure);
  EXPECT_EQ(readFile(victim), "mine\n");
}

// When one output cannot be put in place, those already in place are put back: the old set stays.
TEST(PendingOutputs, ACommitThatFailsHalfWayKeepsTheOldOutputs) {
  const TempDir dir;
  fs::create_directory(dir.file("a"));
  fs::create_directory(dir.file("b"));
  fs::create_directory(dir.file("pictures"));
  dir.write("pictures/frame-000000.svg", "old picture");
  const std::string annotation = dir.write("a/frames.extxyz", "old frames");
  {
    // The annotation lies in a and the report in b, so removing b breaks the report alone. The
    // inner scope ends before the checks below, so they also see what the destructor leaves
    // behind.
    PendingOutputs outputs(dir.file("b/report.json"), annotation, dir.file("pictures"));
    outputs.pictures()->write("frame-000001.svg", "new picture");
    std::fputs("new frames", outputs.annotation()->get());
    std::fputs("new report", outputs.report()->get());
    fs::remove_all(dir.file("b"));  // the report's directory goes, and its staged file with it
    EXPECT_THROW(outputs.commit(), WriteFailure);
  }
  EXPECT_EQ(readFile(annotation), "old frames");
  EXPECT_EQ(readFile(dir.file("pictures/frame-000000.svg")), "old picture");
  EXPECT_FALSE(fs::exists(dir.file("pictures/frame-000001.svg")));
  EXPECT_TRUE(stagedIn(dir.path()).empty());
  EXPECT_TRUE(stagedIn(dir.file("a")).empty());

  // The same annotation and pictures now commit, with a report path whose directory exists.
  // Nothing is written to the report here.
  PendingOutputs outputs(dir.file("report.json"), annotation, dir.file("pictures"));
  outputs.pictures()->write("frame-000001.svg", "new picture");
  std::fputs("new frames", outputs.annotation()->get());
  outputs.commit();
  EXPECT_EQ(readFile(annotation), "new frames");
  // The picture directory is replaced as a whole: frame 0 of the old set is gone although the new
  // set only wrote frame 1.
  EXPECT_FALSE(fs::exists(dir.file("pictures/frame-000000.svg")));
  EXPECT_EQ(readFile(dir.file("pictures/frame-000001.svg")), "new picture");
  EXPECT_TRUE(stagedIn(dir.path()).empty());
}

}  // namespace
}  // namespace tarvelo::test
