#pragma once

#include "tarvelo/structure/structure.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvelo::core {

/// When a frame was taken, as far as its file says: LAMMPS dumps give the timestep (and the
/// time, with dump_modify time yes), extended XYZ comment lines a time (time= or Time=).
struct FrameTime {
  std::optional<std::int64_t> timestep;
  std::optional<double> time;
};

/// Frames of one file, one at a time, in file order; never the whole file in memory.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// Reads the next frame into `frame`; false at the end. Throws std::runtime_error whose
  /// message names the line number and what was expected.
  virtual bool next(Structure& frame) = 0;
  /// Passes over the next frame without building it (parsing as little as the format allows);
  /// false at the end.
  virtual bool skip();
  /// Share of the input consumed so far, 0..1; negative when unknown (for progress and time left).
  virtual double fractionRead() const { return -1.0; }
  /// What the reader assumed that the file does not say, as a sentence the user should hear (a
  /// LAMMPS data file's elements taken from its masses); empty when nothing.
  virtual std::string note() const { return {}; }
  /// The time of the frame the last next() read; empty where the file gives none.
  virtual FrameTime lastFrameTime() const { return {}; }
};

}  // namespace tarvelo::core
