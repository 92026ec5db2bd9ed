#pragma once

#include "tarvelo/core_export.hpp"

#include <cstddef>
#include <memory>

namespace tarvelo::core {

class AnalysisWorkspace;
namespace detail {
class BufferPool;
BufferPool& poolOf(AnalysisWorkspace& workspace);
}  // namespace detail

/// Memory that one frame's analysis leaves to the next: frames analysed one after another through
/// one workspace take their large arrays from it instead of fresh from the system, which spares
/// them a page fault per page. It holds about what one frame needs. Analyses may share a
/// workspace, even at the same time, but they gain most from one each.
class TARVELO_CORE_EXPORT AnalysisWorkspace {
 public:
  /// An empty workspace: it holds no memory until an analysis leaves some.
  AnalysisWorkspace();
  /// Gives the memory held back to the system.
  ~AnalysisWorkspace();
  /// Takes over the memory; the source stays usable and starts empty.
  AnalysisWorkspace(AnalysisWorkspace&&) noexcept;
  /// Takes over the memory, giving back what this one held; the source stays usable and starts
  /// empty.
  AnalysisWorkspace& operator=(AnalysisWorkspace&&) noexcept;

  /// The bytes it holds, in use or kept for the next frame.
  std::size_t bytesHeld() const;

 private:
  friend detail::BufferPool& detail::poolOf(AnalysisWorkspace& workspace);

  std::unique_ptr<detail::BufferPool> pool_;
};

}  // namespace tarvelo::core
