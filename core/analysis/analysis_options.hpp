#pragma once

namespace tarvelo::core {

/// How one frame's analysis may run; the results never depend on it.
struct AnalysisOptions {
  int threads = 1;  ///< threads one frame's analysis may use; 1 = the calling thread only
};

}  // namespace tarvelo::core
