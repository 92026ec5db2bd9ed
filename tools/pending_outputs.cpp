/*
 * Stages the outputs that were asked for on construction and swaps them in together in commit(),
 * which finishes them all before the first rename. outputClash() works from the path strings and
 * the file system alone, so it needs no PendingOutputs. It rests on two helpers: sameFile()
 * compares what the paths lead to, and inside() compares resolved paths.
 */
#include "pending_outputs.hpp"

#include "staged_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace tarvelo::tools {

PendingOutputs::PendingOutputs(const std::string& report, const std::string& annotation,
                               const std::string& pictures, const std::string& distributions) {
  // If a later emplace throws, the members already filled are destroyed, and each PendingFile
  // among them removes its temporary file.
  if (!report.empty()) report_.emplace(report);
  if (!annotation.empty()) annotation_.emplace(annotation);
  if (!pictures.empty()) pictures_.emplace(pictures);
  if (!distributions.empty()) distributions_.emplace(distributions);
}

void PendingOutputs::commit() {
  // A signal that ends the run meanwhile waits for the whole commit.
  const auto noSignal = holdStagedPaths();
  // What can fail for want of room or rights fails here, before anything is replaced.
  if (pictures_) pictures_->finish();
  if (annotation_) annotation_->finish();
  if (distributions_) distributions_->finish();
  if (report_) report_->finish();
  // Renames within one directory each: should one still fail, those before it are undone.
  int placed = 0;
  // The counter tells how many stages have passed, so it grows for an absent output too. If
  // distributions_->place() throws, placed is 2: annotation_ and then pictures_ are undone, in
  // reverse order. The report goes last and so needs no undo here.
  try {
    if (pictures_) pictures_->place();
    ++placed;
    if (annotation_) annotation_->place();
    ++placed;
    if (distributions_) distributions_->place();
    ++placed;
    if (report_) report_->place();
  } catch (const WriteFailure&) {
    if (placed > 2 && distributions_) distributions_->undo();
    if (placed > 1 && annotation_) annotation_->undo();
    if (placed > 0 && pictures_) pictures_->undo();
    throw;
  }
  // The old outputs are kept until every place() has succeeded, because undo() needs them.
  if (pictures_) pictures_->settle();
  if (annotation_) annotation_->settle();
  if (distributions_) distributions_->settle();
  if (report_) report_->settle();
}

namespace {

/// A path as the file system resolves it, also for a file that does not exist yet.
std::filesystem::path resolved(const std::string& path) {
  // Errors land in this code instead of being thrown, and an empty result falls back to the path
  // as given.
  std::error_code ignored;
  std::filesystem::path result =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
  return result.empty() ? std::filesystem::path(path) : result;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  // Device and inode also match across links, where the names differ. If either stat fails, as for
  // an output not made yet, the resolved names decide: out.json and ./out.json are then equal.
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino && !S_ISCHR(first.st_mode);
  return resolved(a) == resolved(b);
}

bool inside(const std::string& path, const std::string& directory) {
  const std::filesystem::path file = resolved(path), folder = resolved(directory);
  // Whole components are compared, so /a/pics2/x is not inside /a/pics. The folder itself does not
  // count as inside.
  const auto mismatch = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return mismatch.first == folder.end() && file != folder;
}

}  // namespace

std::string outputClash(const std::string& input, const std::string& topology, const std::string& report,
                        const std::string& annotation, const std::string& pictures,
                        const std::string& distributions) {
  const std::vector<std::pair<const char*, const std::string*>> inputs{{"trajectory file", &input},
                                                                       {"topology file", &topology}};
  const std::vector<std::pair<const char*, const std::string*>> outputs{
      {"--output", &report}, {"--annotate", &annotation}, {"--svg", &pictures}, {"--distributions", &distributions}};
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const auto& [option, path] = outputs[k];
    if (path->empty()) continue;
    for (const auto& [kind, inputPath] : inputs)
      if (!inputPath->empty() && sameFile(*path, *inputPath))
        return std::string(option) + " '" + *path + "' is the " + kind + " '" + *inputPath +
               "', which it would overwrite.";
    // Looking only at earlier outputs tests each pair once.
    for (std::size_t l = 0; l < k; ++l) {
      const auto& [other, otherPath] = outputs[l];
      if (!otherPath->empty() && sameFile(*path, *otherPath))
        return std::string(other) + " '" + *otherPath + "' and " + option + " '" + *path +
               "' are the same file, so one would be lost.";
    }
  }
  if (!pictures.empty()) {
    // Comparing addresses skips the picture directory's own entry, whatever its text.
    for (const auto& [option, path] : outputs)
      if (path != &pictures && !path->empty() && inside(*path, pictures))
        return std::string(option) + " '" + *path + "' lies in the --svg directory '" + pictures +
               "', which the run replaces whole.";
    for (const auto& [kind, inputPath] : inputs)
      if (!inputPath->empty() && inside(*inputPath, pictures))
        return std::string("The ") + kind + " '" + *inputPath + "' lies in the --svg directory '" + pictures +
               "', which the run replaces whole.";
  }
  return {};
}

}  // namespace tarvelo::tools
