/*
 * Keeps one terminal line up to date with the frame count, the average speed and the time left.
 * update() stores the totals and redraws at intervals, erase() clears the line for other output,
 * and finish() draws the final state and ends the line.
 */
#include "progress_line.hpp"

namespace tarvelo::tools {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto redrawInterval = std::chrono::milliseconds(200);

}  // namespace

ProgressLine::ProgressLine(std::FILE* err, bool enabled)
    : err_(err), enabled_(enabled), start_(Clock::now()), lastDraw_(start_) {}

void ProgressLine::update(std::size_t frames, std::size_t atoms, double fractionRead) {
  // Stored even when no redraw follows, so that finish() shows the last totals.
  frames_ = frames;
  atoms_ = atoms;
  if (!enabled_) return;
  const auto now = Clock::now();
  // The first frame is always shown, so that even a short run says it went.
  if (shown_ && now - lastDraw_ < redrawInterval) return;
  lastDraw_ = now;
  draw(fractionRead);
}

void ProgressLine::draw(double fractionRead) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double rate = seconds > 0.0 ? static_cast<double>(atoms_) / seconds : 0.0;
  std::fprintf(err_, "\r%zu frame%s, %.3g atoms/s", frames_, frames_ == 1 ? "" : "s", rate);
  // A share outside this range, such as -1 for unknown, leaves out the estimate.
  if (fractionRead > 0.0 && fractionRead <= 1.0) {
    // Assumes a steady pace: 30 s at a share of 0.25 gives 30 * 0.75 / 0.25 = 90, shown as 1:30.
    const auto left = static_cast<long>(seconds * (1.0 - fractionRead) / fractionRead + 0.5);
    std::fprintf(err_, ", %.0f%%, %ld:%02ld left", 100.0 * fractionRead, left / 60, left % 60);
  }
  // Clears what a longer previous line left behind.
  std::fputs("\x1b[K", err_);
  std::fflush(err_);
  shown_ = true;
}

void ProgressLine::erase() {
  if (!enabled_ || !shown_) return;
  std::fputs("\r\x1b[K", err_);
  std::fflush(err_);
}

void ProgressLine::finish() {
  if (!enabled_) return;
  draw(1.0);
  std::fputs("\n", err_);
  std::fflush(err_);
}

}  // namespace tarvelo::tools
