#include "tarvelo/analysis/analysis_workspace.hpp"

#include "tarvelo/analysis/detail/buffer_pool.hpp"

namespace tarvelo::core {

AnalysisWorkspace::AnalysisWorkspace() : pool_(std::make_unique<detail::BufferPool>()) {}
AnalysisWorkspace::~AnalysisWorkspace() = default;
AnalysisWorkspace::AnalysisWorkspace(AnalysisWorkspace&&) noexcept = default;
AnalysisWorkspace& AnalysisWorkspace::operator=(AnalysisWorkspace&&) noexcept = default;

std::size_t AnalysisWorkspace::bytesHeld() const { return pool_ ? pool_->bytesHeld() : 0; }

detail::BufferPool& detail::poolOf(AnalysisWorkspace& workspace) {
  // A workspace moved from gets a pool again, so that it stays usable.
  if (!workspace.pool_) workspace.pool_ = std::make_unique<BufferPool>();
  return *workspace.pool_;
}

}  // namespace tarvelo::core
