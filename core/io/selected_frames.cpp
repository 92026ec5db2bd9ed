#include "tarvelo/io/selected_frames.hpp"

#include <algorithm>

namespace tarvelo::core {

namespace {

/// The first frame of the range at or after `frame`; SIZE_MAX when there is none.
std::size_t nextInRange(const FrameRange& range, std::size_t frame) {
  if (frame <= range.first) return range.first;
  // With first 2 and step 5, frame 4 is 2 past, so 3 more gives frame 7.
  const std::size_t past = (frame - range.first) % range.step;
  if (past == 0) return frame;
  const std::size_t ahead = range.step - past;
  return ahead > SIZE_MAX - frame ? SIZE_MAX : frame + ahead;
}

}  // namespace

template <class Take>
bool SelectedFrames::advance(std::size_t& index, Take&& take) {
  while (!ended_ && seen_ < range_.stop) {
    // Frames with nothing to read keep their numbers: the frames after them are selected by theirs.
    if (positions_.empty()) seen_ += frames_.passOverEmptyFrames();
    if (seen_ >= range_.stop) break;
    if (!positions_.empty()) {
      // The frames in between are jumped, as far as passing over them would have gone.
      const std::size_t count = positions_.size();
      const std::size_t target = std::min(nextInRange(range_, seen_), range_.stop);
      if (target > count || (target == count && target < range_.stop)) {
        seen_ = count;
        ended_ = true;
        continue;
      }
      if (target == range_.stop) {
        seen_ = target;
        continue;
      }
      if (at_ != target) frames_.seekFrame(positions_[target]);
      at_ = seen_ = target;
    } else if (!range_.contains(seen_)) {
      if (frames_.skip())
        ++seen_;
      else
        ended_ = true;
      continue;
    }
    if (!take()) {
      ended_ = true;
      continue;
    }
    index = seen_++;
    at_ = seen_;
    ++selected_;
    return true;
  }
  return false;
}

bool SelectedFrames::next(Structure& frame, std::size_t& index) {
  return advance(index, [&] { return frames_.next(frame); });
}

std::unique_ptr<FrameCut> SelectedFrames::cut(std::size_t& index) {
  std::unique_ptr<FrameCut> cut;
  if (!advance(index, [&] { return (cut = frames_.cut()) != nullptr; })) return nullptr;
  return cut;
}

void SelectedFrames::rewind(std::size_t index, std::size_t selectedBefore) {
  seen_ = at_ = index;
  selected_ = selectedBefore;
  ended_ = false;
}

std::size_t countFrames(FrameSource& frames) {
  std::size_t count = frames.passOverEmptyFrames();
  while (frames.skip()) count += 1 + frames.passOverEmptyFrames();
  return count;
}

FrameIndex indexFrames(FrameSource& frames) {
  FrameIndex index;
  bool seekable = true;
  for (;;) {
    if (const std::size_t passed = frames.passOverEmptyFrames()) {
      // Positions are kept for every frame or for none.
      index.count += passed;
      seekable = false;
    }
    const std::optional<FramePosition> position = seekable ? frames.framePosition() : std::nullopt;
    if (!frames.skip()) break;
    ++index.count;
    if (position)
      index.positions.push_back(*position);
    else
      seekable = false;
  }
  if (!seekable) index.positions.clear();
  return index;
}

}  // namespace tarvelo::core
