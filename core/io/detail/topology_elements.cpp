/*
 * Wraps a source of frames so that the frames it delivers carry atomic numbers taken from a
 * separate topology. A frame comes out by one of two paths: next() names its atoms at once, while
 * cut() hands out a NamedCut that names them after the inner cut has been built. Both paths
 * compare the atom counts before they write. The wrapper keeps its own frame number for the
 * messages, moved on by reading, cutting, skipping and passing over empty frames, and set anew by
 * a seek.
 */
#include "tarvelo/io/detail/topology_elements.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <memory>
#include <utility>

namespace tarvelo::core::detail {

namespace {

/// The topology's elements and what a message about them names; shared by the frames' cuts.
struct ElementNames {
  // A copy of ElementNames, as cut() makes for its NamedCut, copies this pointer and not the list;
  // const, so cuts built on several threads only read it.
  std::shared_ptr<const std::vector<std::int32_t>> elements;
  std::string path;
  std::string topologyPath;

  void requireAtoms(std::size_t count, std::size_t frame) const {
    if (count != elements->size())
      fail("The topology '" + topologyPath + "' holds " + atoms(elements->size()) + ", but frame " +
           std::to_string(frame) + " of '" + path + "' holds " + atoms(count) +
           "; give the topology of the trajectory's atoms.");
  }
  /// Gives frame `index` the topology's elements; safe on several threads at once.
  void name(Structure& frame, std::size_t index) const {
    // Must come first: the loop below runs over the topology's size, so with 3 elements and 2
    // atoms it would write past the end of frame.atoms.
    requireAtoms(frame.atoms.size(), index);
    for (std::size_t k = 0; k < elements->size(); ++k) frame.atoms[k].atomicNumber = (*elements)[k];
  }
  static std::string atoms(std::size_t count) { return std::to_string(count) + (count == 1 ? " atom" : " atoms"); }
};

/// A cut of the trajectory whose frame takes the topology's elements once built.
class NamedCut final : public FrameCut {
 public:
  NamedCut(std::unique_ptr<FrameCut> cut, ElementNames names, std::size_t index)
      : cut_(std::move(cut)), names_(std::move(names)), index_(index) {}
  void build(Structure& frame) override {
    // The inner build fills the atoms, so the names can only follow it; if it throws, no names are
    // written.
    cut_->build(frame);
    names_.name(frame, index_);
  }
  FrameTime time() const override { return cut_->time(); }
  std::optional<CellOrigin> cellOrigin() const override { return cut_->cellOrigin(); }
  std::vector<std::int64_t> atomIds() const override { return cut_->atomIds(); }

 private:
  std::unique_ptr<FrameCut> cut_;
  ElementNames names_;
  std::size_t index_;
};

class TopologyElements final : public FrameSource {
 public:
  // The check registered in the body captures `this` and reads position_ when a count is declared,
  // so the object must keep its address.
  TopologyElements(std::unique_ptr<FrameSource> frames, std::vector<std::int32_t> elements, std::string path,
                   std::string topologyPath)
      : frames_(std::move(frames)),
        names_{std::make_shared<const std::vector<std::int32_t>>(std::move(elements)), std::move(path),
               std::move(topologyPath)} {
    // A count a frame declares is checked before its coordinates are read: a header of a few bytes
    // may declare millions of atoms.
    frames_->checkDeclaredAtoms([this](std::size_t count) { names_.requireAtoms(count, position_); });
  }

  bool next(Structure& frame) override {
    // Done before the read so that position_ is already right if the declared-count check fires
    // inside next(). With two empty frames ahead, position_ goes from 0 to 2 and a message names
    // frame 2.
    passOverEmptyFrames();
    if (!frames_->next(frame)) return false;
    names_.name(frame, position_);
    ++position_;
    return true;
  }

  std::unique_ptr<FrameCut> cut() override {
    passOverEmptyFrames();
    std::unique_ptr<FrameCut> cut = frames_->cut();
    if (!cut) return nullptr;
    // The cut takes the number before the increment and keeps it, since position_ may have moved
    // on by the time the cut is built.
    return std::make_unique<NamedCut>(std::move(cut), names_, position_++);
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
  std::unique_ptr<FrameSource> frames_;
  ElementNames names_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<FrameSource> withTopologyElements(std::unique_ptr<FrameSource> frames, std::vector<std::int32_t> elements,
                                                  std::string path, std::string topologyPath) {
  return std::make_unique<TopologyElements>(std::move(frames), std::move(elements), std::move(path),
                                            std::move(topologyPath));
}

}  // namespace tarvelo::core::detail
