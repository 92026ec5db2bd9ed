#pragma once

#include "pending_directory.hpp"
#include "pending_file.hpp"

#include <optional>
#include <string>

namespace tarvelo::tools {

/// Every output of a run, staged from the start and committed together: a failed run leaves the
/// old outputs as they were, and a commit that fails half way puts the old ones back.
class PendingOutputs {
 public:
  /// Stages the report file, the annotation file, the picture directory and the distributions file
  /// (an empty path: none). Throws WriteFailure naming the first that cannot be written.
  PendingOutputs(const std::string& report, const std::string& annotation, const std::string& pictures,
                 const std::string& distributions = {});

  PendingFile* report() { return report_ ? &*report_ : nullptr; }
  PendingFile* annotation() { return annotation_ ? &*annotation_ : nullptr; }
  PendingDirectory* pictures() { return pictures_ ? &*pictures_ : nullptr; }
  PendingFile* distributions() { return distributions_ ? &*distributions_ : nullptr; }

  /// Finishes every output, then puts each in place of its destination. Throws WriteFailure.
  void commit();

 private:
  std::optional<PendingFile> report_;
  std::optional<PendingFile> annotation_;
  std::optional<PendingDirectory> pictures_;
  std::optional<PendingFile> distributions_;
};

/// Why the outputs cannot be written as asked: an output that is an input file, the trajectory
/// or the topology (it would be overwritten), or another output (one would be lost), or an output
/// or input that lies inside the picture directory, which is replaced whole. A sentence naming
/// both, or empty when the paths are apart. Character devices (/dev/null) may be named twice.
/// An empty path is no file.
std::string outputClash(const std::string& input, const std::string& topology, const std::string& report,
                        const std::string& annotation, const std::string& pictures,
                        const std::string& distributions = {});

}  // namespace tarvelo::tools
