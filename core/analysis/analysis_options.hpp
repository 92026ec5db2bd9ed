#pragma once

namespace tarvelo::core {

/// The most threads one analysis takes: far beyond any machine's cores, and low enough that
/// asking for absurd numbers cannot exhaust the process's threads or the machine.
inline constexpr int maxAnalysisThreads = 1024;

/// How one frame's analysis may run; the results never depend on it.
struct AnalysisOptions {
  int threads =
      1;  ///< threads one frame's analysis may use, 1 to maxAnalysisThreads; 1 = the calling thread only
};

}  // namespace tarvelo::core
