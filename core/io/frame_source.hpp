#pragma once

#include "tarvelo/core_export.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::core {

/// When a frame was taken, as far as its file says: LAMMPS dumps give the timestep (and the
/// time, with dump_modify time yes), extended XYZ comment lines a time (time= or Time=).
struct FrameTime {
  std::optional<std::int64_t> timestep;  ///< the step number; empty = not given
  std::optional<double> time;            ///< in the file's unit, ps in XTC, TRR and NetCDF; empty = not given
};

/// Where the file places a frame's cell: its corner in the file's own coordinates (a LAMMPS box's
/// lower corner), and whether the positions as read lack it (a LAMMPS dump's scaled columns, taken
/// from a corner at 0 as ASE takes them).
struct CellOrigin {
  Vec3 corner;                     ///< Å, in the file's coordinates
  bool positionsFromZero = false;  ///< the positions as read are relative to the corner
};

/// Where a frame begins in its file, for a reader that can come back to it: the byte offset, the
/// frame's index and, in a text file, the number of the line before it (which the reader's
/// messages and times count by).
struct FramePosition {
  std::uint64_t offset = 0;  ///< bytes from the start of the file; 0 where the reader seeks by frame (NetCDF)
  std::size_t frame = 0;     ///< index of the frame in the file, from 0
  std::uint64_t line = 0;    ///< lines before the frame; 0 in a binary file
};

/// One frame as the thread that reads a file took it, to be built on another: a text reader cuts
/// the frame's lines, a binary reader its packed record, so that the numbers are parsed where the
/// frame is analysed, many frames at once. Any other reader builds the frame as it reads it.
class TARVELO_CORE_EXPORT FrameCut {
 public:
  virtual ~FrameCut() = default;
  /// Builds the frame into `frame`, once; throws what the reader's next() throws for this frame,
  /// naming the same line, and core::UnsupportedFeature where that next() would.
  virtual void build(Structure& frame) = 0;
  /// What the source's lastFrameTime() gives after next() of this frame; known once it is built.
  virtual FrameTime time() const { return {}; }
  /// What the source's lastCellOrigin() gives after next() of this frame; known once it is built.
  virtual std::optional<CellOrigin> cellOrigin() const { return std::nullopt; }
  /// What the source's atomIds() gives after next() of this frame; known once it is built.
  virtual std::vector<std::int64_t> atomIds() const { return {}; }
};

/// Frames of one file, one at a time, in file order; never the whole file in memory.
class TARVELO_CORE_EXPORT FrameSource {
 public:
  virtual ~FrameSource() = default;
  /// Reads the next frame into `frame`; false at the end. Throws std::runtime_error whose
  /// message names the line number and what was expected.
  virtual bool next(Structure& frame) = 0;
  /// Passes over the next frame without building it (parsing as little as the format allows);
  /// false at the end.
  virtual bool skip();
  /// The next frame as a FrameCut; null at the end. A reader that does not cut its frames reads
  /// the frame here. A frame the file ends inside is cut all the same: building it says so.
  virtual std::unique_ptr<FrameCut> cut();
  /// Passes over the frames of the file that hold nothing to read (a TRR frame of velocities or
  /// forces only) before the one the next next() or skip() reaches, and says how many: they keep
  /// their numbers in the file's count of frames.
  virtual std::size_t passOverEmptyFrames() { return 0; }
  /// Has the reader call `check` with the number of atoms a frame declares (DCD, XTC, TRR and
  /// NetCDF headers) before it makes anything for their coordinates; `check` throws to refuse the
  /// frame. Readers whose frames declare no count ignore it.
  virtual void checkDeclaredAtoms(std::function<void(std::size_t)> check) { (void)check; }
  /// Share of the input consumed so far, 0..1; negative when unknown (for progress and time left).
  virtual double fractionRead() const { return -1.0; }
  /// What the reader assumed that the file does not say, as a sentence the user should hear (a
  /// LAMMPS data file's elements taken from its masses), or several, one a line; empty when nothing.
  virtual std::string note() const { return {}; }
  /// The time of the frame the last next() read; empty where the file gives none.
  virtual FrameTime lastFrameTime() const { return {}; }
  /// The atom ids of the frame the last next() read, atom by atom in the frame's order, where
  /// the file numbers its atoms (LAMMPS data files and dumps); empty otherwise.
  virtual std::vector<std::int64_t> atomIds() const { return {}; }
  /// The LAMMPS atom types of the same atoms, where the file gives them (LAMMPS data files); empty
  /// otherwise.
  virtual std::vector<std::int64_t> atomTypes() const { return {}; }
  /// Where the file places the cell of the frame the last next() read; empty where it does not.
  virtual std::optional<CellOrigin> lastCellOrigin() const { return std::nullopt; }
  /// Where the next frame begins; empty when the reader cannot come back to it (a pipe, a
  /// compressed file, a reader that does not seek).
  virtual std::optional<FramePosition> framePosition() const { return std::nullopt; }
  /// Makes the frame at `position`, taken from framePosition() of this source, the next one.
  /// Throws std::logic_error for a reader that does not seek.
  virtual void seekFrame(const FramePosition& position);
};

}  // namespace tarvelo::core
