#pragma once

// The one way a trajectory file is read: the reader is chosen here, the file is opened here,
// and here a native reader hands a file over to ASE when it meets what it does not read.

#include "tarvelo/core_export.hpp"
#include "tarvelo/io/frame_overrides.hpp"
#include "tarvelo/io/frame_source.hpp"
#include "tarvelo/io/read_options.hpp"
#include "tarvelo/io/unsupported_feature.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tarvelo::core {

/// Which reader reads a file.
enum class TrajectoryReader {
  Pdbx,    ///< the own PDBx/mmCIF reader: one frame
  Native,  ///< a native reader, frame by frame
  Ase,     ///< ase.io.iread, frame by frame
};

/// Frames that ASE reads, with the format it reads them as (empty when it found none).
struct AseFrames {
  std::unique_ptr<FrameSource> frames;  ///< from the frame asked for on
  std::string format;                   ///< ASE's name of the format
};

/// Opens `path` with ASE from frame `firstFrame` on (the frames before it are passed over):
/// `format` is the ASE format asked for (empty = ASE's guess). The library has no Python of its
/// own: the embedding analyzer and the Python module each bring theirs. Throws what it likes; an
/// empty opener means this build reads no file through ASE.
using AseFrameOpener = std::function<AseFrames(const std::string& path, const std::string& format,
                                               const ReadOptions& options, std::size_t firstFrame)>;

/// What the caller knows about a file besides its path.
struct TrajectoryRequest {
  std::string format;     ///< ASE format name; empty = from the file
  ReadOptions options;    ///< element map and atom style of LAMMPS files
  bool forceAse = false;  ///< every file but PDBx/mmCIF through ASE (to compare the readers)
  /// A file whose first frame gives the elements of a binary trajectory (DCD, XTC, TRR, NetCDF),
  /// which names none; read as any trajectory is, with `options`. Empty = none.
  std::string topology;
  /// Threads the read may use besides the caller's: xz data written in blocks is decoded on that
  /// many. 0 = one per core.
  unsigned threads = 0;
  FrameOverrides overrides;  ///< periodicity and cell given for every frame
};

/// The frames of one trajectory file, from whichever reader reads it. When a native reader meets
/// a feature it leaves to ASE (core::UnsupportedFeature), ASE reads on from the frame where the
/// native reader stopped: frames already read are not read again. Frames are as the file gives
/// them: a flat periodic cell is left for the analysis to complete (completeFlatCell).
class TARVELO_CORE_EXPORT TrajectoryFrames final : public FrameSource {
 public:
  /// Frames from `frames`, read by `reader` as `format`; `handOver` opens ASE's frames where a
  /// native reader gives up (empty: the reader's UnsupportedFeature is rethrown as a read error).
  TrajectoryFrames(std::string path, TrajectoryReader reader, std::string format,
                   std::unique_ptr<FrameSource> frames,
                   std::function<AseFrames(std::size_t firstFrame)> handOver);

  bool next(Structure& frame) override;
  bool skip() override;
  /// The next frame as its reader cuts it (see FrameCut), a feature left to ASE met while cutting
  /// handed over as next() hands it over.
  std::unique_ptr<FrameCut> cut() override;
  /// ASE reads on from frame `frame` (not yet read): a built-in reader met `feature` building it
  /// from its cut. Throws std::runtime_error with the feature's message where next() would.
  void handOverAt(std::size_t frame, const UnsupportedFeature& feature);
  std::size_t passOverEmptyFrames() override;
  double fractionRead() const override;
  std::string note() const override;
  FrameTime lastFrameTime() const override;
  std::vector<std::int64_t> atomIds() const override;
  std::vector<std::int64_t> atomTypes() const override;
  std::optional<CellOrigin> lastCellOrigin() const override;
  /// Where the next frame begins while a native reader that seeks reads the file; empty once
  /// ASE has taken it over.
  std::optional<FramePosition> framePosition() const override;
  void seekFrame(const FramePosition& position) override;

  /// Which reader reads the file now: Ase once ASE has taken the file over.
  TrajectoryReader reader() const { return reader_; }
  /// The format the frames are read as: ASE's name ("extxyz", "lammps-data", ...), "pdbx" for
  /// the own PDBx/mmCIF reader; empty when ASE found none.
  const std::string& format() const { return format_; }
  /// The file, as the caller named it.
  const std::string& path() const { return path_; }
  /// Frames read or passed over so far: the index in the file of the next frame.
  std::size_t position() const { return position_; }
  /// Gives every frame read from now on the periodicity and cell of `overrides` (a frame that has a
  /// cell of its own, when one is given, is refused with a std::runtime_error).
  void setOverrides(const FrameOverrides& overrides) { overrides_ = overrides; }
  /// Where the periodicity given first stood for other flags of a file that gives flags (extended
  /// XYZ, LAMMPS dumps, files ASE reads); empty while it has not.
  const std::optional<PeriodicityOverride>& periodicityOverride() const { return periodicityOverride_; }
  /// A sentence about the whole file, known once it has been read to its end; empty when none.
  /// ASE drops the last frame of a LAMMPS dump that holds fewer atoms than the frame before it,
  /// which the native reader reads: said here when ASE read the dump.
  const std::string& endWarning() const { return endWarning_; }

 private:
  template <class Step>
  bool advance(Step&& step);
  void applyOverrides(Structure& frame);
  /// The same for frame `index`, whose file says how it is periodic when `fileFlags`; safe on
  /// several threads at once.
  void applyOverrides(Structure& frame, std::size_t index, bool fileFlags);
  void checkEnd();

  std::string path_;
  TrajectoryReader reader_;
  std::string format_;
  std::unique_ptr<FrameSource> frames_;
  std::function<AseFrames(std::size_t)> handOver_;
  std::size_t position_ = 0;
  std::string endWarning_;
  FrameOverrides overrides_;
  std::optional<PeriodicityOverride> periodicityOverride_;
  std::mutex overrideMutex_;  ///< for the one above, as cuts are built
};

/// Opens a trajectory file with the reader that reads it, opening it once where it can:
/// - DCD, XTC, TRR and AMBER NetCDF trajectories (told by their first bytes, else by their
///   extension, or named as the format "dcd", "xtc", "trr", "netcdf" or ASE's
///   "netcdftrajectory") by the own binary readers (NetCDF only from a regular, uncompressed file), with the elements of the
///   request's topology, which they need; a topology given for another file is refused;
/// - gzip-, bzip2-, xz- or zstd-compressed files (told by their first bytes) decompressed as
///   they are read, and chosen for as their decompressed text would be; a stream cut short or
///   corrupt is an error that names the file;
/// - PDBx/mmCIF coordinate files (a line of the first 200000 starts with "_atom_site.Cartn_x"
///   before any "_atom_site_fract_x") by the own reader, whatever format is given;
/// - with a native reader when the format (given, or guessed as ASE would from the name, less
///   its compression's extension, and the first bytes) has one;
/// - any other file through `ase`.
/// A file that is not a regular file (a pipe, a FIFO, a device) is read once only: its reader
/// is chosen from the format given, its name or the bytes already read, and it is refused when
/// ASE would have to read it again from the start. Throws std::runtime_error with the reader's
/// message, or the opener's exceptions.
TARVELO_CORE_EXPORT std::unique_ptr<TrajectoryFrames> openTrajectory(const std::string& path,
                                                                     const TrajectoryRequest& request,
                                                                     const AseFrameOpener& ase);

}  // namespace tarvelo::core
