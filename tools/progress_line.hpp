#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace tarvelo::tools {

/// One line on standard error that shows how far a run is, redrawn in place at most a few
/// times a second: frames done, atoms per second, and percent and time left when the share of
/// the input read is known. Does nothing when disabled.
class ProgressLine {
 public:
  ProgressLine(std::FILE* err, bool enabled);
  /// Called after each frame; `fractionRead` is negative when unknown.
  void update(std::size_t frames, std::size_t atoms, double fractionRead);
  /// Erases the line so that a message can take its place; the next update draws it again.
  void erase();
  /// Draws the final state and ends the line.
  void finish();

 private:
  void draw(double fractionRead);

  std::FILE* err_;
  bool enabled_;
  bool shown_ = false;
  std::size_t frames_ = 0;
  std::size_t atoms_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace tarvelo::tools
