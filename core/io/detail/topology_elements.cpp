#include "tarvelo/io/detail/topology_elements.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <utility>

namespace tarvelo::core::detail {

namespace {

class TopologyElements final : public FrameSource {
 public:
  TopologyElements(std::unique_ptr<FrameSource> frames, std::vector<std::int32_t> elements, std::string path,
                   std::string topologyPath)
      : frames_(std::move(frames)),
        elements_(std::move(elements)),
        path_(std::move(path)),
        topologyPath_(std::move(topologyPath)) {}

  bool next(Structure& frame) override {
    passOverEmptyFrames();
    // A count the header declares is checked before a frame of it is read.
    if (const std::optional<std::size_t> declared = frames_->declaredAtoms()) requireAtoms(*declared);
    if (!frames_->next(frame)) return false;
    requireAtoms(frame.atoms.size());
    for (std::size_t k = 0; k < elements_.size(); ++k) frame.atoms[k].atomicNumber = elements_[k];
    ++position_;
    return true;
  }

  bool skip() override {
    passOverEmptyFrames();
    if (!frames_->skip()) return false;
    ++position_;
    return true;
  }

  std::size_t passOverEmptyFrames() override {
    const std::size_t passed = frames_->passOverEmptyFrames();
    position_ += passed;
    return passed;
  }
  std::optional<std::size_t> declaredAtoms() const override { return frames_->declaredAtoms(); }
  double fractionRead() const override { return frames_->fractionRead(); }
  FrameTime lastFrameTime() const override { return frames_->lastFrameTime(); }
  std::vector<std::int64_t> atomIds() const override { return frames_->atomIds(); }
  std::optional<CellOrigin> lastCellOrigin() const override { return frames_->lastCellOrigin(); }
  std::optional<FramePosition> framePosition() const override { return frames_->framePosition(); }
  void seekFrame(const FramePosition& position) override {
    frames_->seekFrame(position);
    position_ = position.frame;
  }

 private:
  void requireAtoms(std::size_t count) const {
    if (count != elements_.size())
      fail("The topology '" + topologyPath_ + "' holds " + atoms(elements_.size()) + ", but frame " +
           std::to_string(position_) + " of '" + path_ + "' holds " + atoms(count) +
           "; give the topology of the trajectory's atoms.");
  }
  static std::string atoms(std::size_t count) { return std::to_string(count) + (count == 1 ? " atom" : " atoms"); }

  std::unique_ptr<FrameSource> frames_;
  std::vector<std::int32_t> elements_;
  std::string path_;
  std::string topologyPath_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> withTopologyElements(std::unique_ptr<FrameSource> frames, std::vector<std::int32_t> elements,
                                                  std::string path, std::string topologyPath) {
  return std::make_unique<TopologyElements>(std::move(frames), std::move(elements), std::move(path),
                                            std::move(topologyPath));
}

}  // namespace tarvelo::core::detail
