#include "tarvelo/io/trajectory_frames.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/netcdf_reader.hpp"
#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/detail/pdbx_content.hpp"
#include "tarvelo/io/detail/topology_elements.hpp"
#include "tarvelo/io/detail/xyz_atom_counts.hpp"
#include "tarvelo/io/trajectory_formats.hpp"
#include "tarvelo/io/unsupported_feature.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace tarvelo::core {
namespace {

/// A file read whole into one frame (PDBx/mmCIF), handed out as a frame source.
class SingleFrameSource final : public FrameSource {
 public:
  explicit SingleFrameSource(Structure frame, std::string note = {})
      : frame_(std::move(frame)), note_(std::move(note)) {}
  bool next(Structure& frame) override {
    if (done_) return false;
    done_ = true;
    frame = std::move(frame_);
    return true;
  }
  bool skip() override { return !std::exchange(done_, true); }
  double fractionRead() const override { return done_ ? 1.0 : 0.0; }
  std::string note() const override { return note_; }

 private:
  Structure frame_;
  std::string note_;
  bool done_ = false;
};

/// Lines that hold "ITEM: TIMESTEP" (each starts a frame of a LAMMPS dump, as ASE tells them);
/// 0 for a file that is not regular or is compressed.
std::size_t countDumpFrames(const std::string& path) {
  constexpr std::string_view key = "ITEM: TIMESTEP";
  try {
    detail::OpenedFile file = detail::openForReading(path);
    if (!file.regular) return 0;
    std::string text;
    std::size_t count = 0;
    for (;;) {
      // The last bytes of a chunk are looked at again with the next one.
      const std::size_t kept = text.size() < key.size() ? text.size() : key.size() - 1;
      text.erase(0, text.size() - kept);
      file.head.clear();
      file.readHead(1 << 20);
      if (file.head.empty()) return count;
      if (count == 0 && text.empty() && detail::isCompressedData(file.head)) return 0;
      text += file.head;
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size()))
        ++count;
    }
  } catch (const std::exception&) {
    return 0;
  }
}

/// An element map for a file that names its elements would be ignored without a word.
void requireLammpsForElementMap(const std::string& path, const TrajectoryRequest& request, const std::string& format) {
  if (request.options.typeElements.empty() || format.starts_with("lammps")) return;
  detail::fail(detail::fileFailure("read", path) + " The element map names the elements of LAMMPS atom types, but the file is read as '" +
               format + "', whose atoms name their own elements; leave the map out, or name the LAMMPS format.");
}

/// A topology names the elements of a binary trajectory, a .gro file or a LAMMPS dump; given for a
/// file that names its own it would be ignored without a word.
void requireBinaryForTopology(const std::string& path, const TrajectoryRequest& request) {
  if (request.topology.empty()) return;
  detail::fail(detail::fileFailure("read", path) + " The topology '" + request.topology +
               "' gives the elements of a binary trajectory (" + binaryFormatTitles("") +
               "), a GROMACS .gro file or a LAMMPS text dump, but this file is none of them and names its own elements; leave the topology out.");
}

/// Numbers read back from ASE's per-atom array `name` of a LAMMPS file; empty when it has none.
std::vector<std::int64_t> integerArray(const Structure& frame, const std::string& name) {
  std::vector<std::int64_t> values;
  if (const auto found = frame.scalarArrays.find(name); found != frame.scalarArrays.end())
    for (double value : found->second)
      values.push_back(std::abs(value) < 0x1p62 ? static_cast<std::int64_t>(value) : std::int64_t{0});
  return values;
}

/// The element of each LAMMPS atom type, from a data file given as the topology of a text dump:
/// its Masses or the request's element map name them. A type no atom of the data file has is -1.
std::vector<std::int32_t> typeElementsOfData(const std::string& path, const TrajectoryRequest& request,
                                             const AseFrameOpener& ase) {
  TrajectoryRequest data;
  data.options = request.options;
  data.forceAse = request.forceAse;
  const std::unique_ptr<TrajectoryFrames> frames = openTrajectory(request.topology, data, ase);
  Structure first;
  if (frames->format() != "lammps-data" || !frames->next(first))
    detail::fail(detail::fileFailure("read", path) + " Its topology '" + request.topology +
                 "' is no LAMMPS data file: the topology of a LAMMPS dump gives the elements of its atom types "
                 "through a data file's Masses (or --elements).");
  std::vector<std::int64_t> types = frames->atomTypes();
  if (types.empty()) types = integerArray(first, "type");
  if (types.size() != first.atoms.size())
    detail::fail(detail::fileFailure("read", request.topology) + " Its atom types could not be read.");
  std::vector<std::int32_t> elements;
  for (std::size_t k = 0; k < types.size(); ++k) {
    const std::int64_t type = types[k];
    if (type < 1 || type > 1 << 20) continue;
    const auto slot = static_cast<std::size_t>(type - 1);
    if (elements.size() <= slot) elements.resize(slot + 1, -1);
    elements[slot] = first.atoms[k].atomicNumber;
  }
  return elements;
}

/// The format as messages name it, after its article: "an XTC", "a NetCDF" ("A NetCDF" to begin
/// a sentence).
std::string titledFormat(const std::string& name, bool capital = false) {
  const TrajectoryFormat* format = trajectoryFormatNamed(name);
  std::string titled = format ? std::string(format->article) + " " + std::string(format->title) : name;
  if (capital && !titled.empty() && titled[0] >= 'a' && titled[0] <= 'z') titled[0] = static_cast<char>(titled[0] - 'a' + 'A');
  return titled;
}

/// LAMMPS writes its binary dumps in atom-id order, and its data files in an order of their own:
/// a topology that numbers its atoms names the trajectory's atoms in the order of its ids, which
/// must then be 1 to N, each once.
std::vector<std::int32_t> inIdOrder(std::vector<std::int32_t> elements, const std::vector<std::int64_t>& ids,
                                    const std::string& topologyPath) {
  const std::size_t n = elements.size();
  std::vector<std::int32_t> ordered(n, -1);
  std::vector<char> seen(n, 0);
  for (std::size_t k = 0; k < n && k < ids.size(); ++k) {
    const std::int64_t id = ids[k];
    const std::string why =
        " The trajectory's atoms stand in the order of the topology's atom ids, so the ids must be 1 to " +
        std::to_string(n) + ", each once.";
    if (id < 1 || static_cast<std::uint64_t>(id) > n)
      detail::fail(detail::fileFailure("read", topologyPath) + " It gives an atom the id " + std::to_string(id) +
                   ", which is not between 1 and its number of atoms, " + std::to_string(n) + "." + why);
    const auto slot = static_cast<std::size_t>(id - 1);
    if (std::exchange(seen[slot], 1) != 0)
      detail::fail(detail::fileFailure("read", topologyPath) + " It gives two atoms the id " + std::to_string(id) +
                   "." + why);
    ordered[slot] = elements[k];
  }
  return ordered;
}

/// The elements of the first frame of the request's topology.
std::vector<std::int32_t> topologyElements(const std::string& path, const std::string& format,
                                           const TrajectoryRequest& request, const AseFrameOpener& ase) {
  if (request.topology.empty())
    detail::fail(detail::fileFailure("read", path) + " It is " + titledFormat(format) +
                 " trajectory, which holds positions but no elements: give a file of the same atoms that names "
                 "them (a .gro, PDB, extended XYZ or PDBx file) with --topology (topology= in Python).");
  // A binary topology would only ask for a topology of its own: said as what it is.
  std::string binaryTopology = detail::binaryFormatOfName(request.topology);
  try {
    detail::OpenedFile probe = detail::openForReading(request.topology);
    if (probe.regular) {
      probe.readHead(16);
      if (const std::string byContent = detail::binaryFormatOfContent(probe.head); !byContent.empty())
        binaryTopology = byContent;
    }
  } catch (const std::exception&) {
    // Opening it below says what is wrong.
  }
  if (!binaryTopology.empty())
    detail::fail(detail::fileFailure("read", path) + " Its topology '" + request.topology + "' is " +
                 titledFormat(binaryTopology) + " trajectory, which names no elements either: give a file that names them (a .gro, PDB, "
                 "extended XYZ or PDBx file).");
  TrajectoryRequest topology;
  topology.options = request.options;
  topology.forceAse = request.forceAse;
  const std::unique_ptr<TrajectoryFrames> frames = openTrajectory(request.topology, topology, ase);
  Structure first;
  if (!frames->next(first))
    detail::fail(detail::fileFailure("read", request.topology) + " The topology holds no frame.");
  std::vector<std::int32_t> elements;
  elements.reserve(first.atoms.size());
  for (const Atom& atom : first.atoms) elements.push_back(atom.atomicNumber);
  // ASE keeps a data file's ids as its "id" array.
  std::vector<std::int64_t> ids = frames->atomIds();
  if (ids.empty() && frames->format().starts_with("lammps")) ids = integerArray(first, "id");
  if (!ids.empty()) elements = inIdOrder(std::move(elements), ids, request.topology);
  return elements;
}

std::string notRereadable(const std::string& path, const std::string& why) {
  return detail::fileFailure("read", path) + " It is not a regular file (a pipe, a FIFO or a device), so it can be read only once, and " + why;
}

}  // namespace

TrajectoryFrames::TrajectoryFrames(std::string path, TrajectoryReader reader, std::string format,
                                   std::unique_ptr<FrameSource> frames,
                                   std::function<AseFrames(std::size_t firstFrame)> handOver)
    : path_(std::move(path)),
      reader_(reader),
      format_(std::move(format)),
      frames_(std::move(frames)),
      handOver_(std::move(handOver)) {}

template <class Step>
bool TrajectoryFrames::advance(Step&& step) {
  for (;;) {
    try {
      passOverEmptyFrames();
      if (!step(*frames_)) {
        checkEnd();
        return false;
      }
      ++position_;
      return true;
    } catch (const UnsupportedFeature& feature) {
      handOverAt(position_, feature);
    }
  }
}

void TrajectoryFrames::handOverAt(std::size_t frame, const UnsupportedFeature& feature) {
  if (reader_ != TrajectoryReader::Native || !handOver_) throw Error(ErrorKind::UnsupportedFeature, feature.what());
  AseFrames ase = handOver_(frame);
  frames_ = std::move(ase.frames);
  format_ = std::move(ase.format);
  reader_ = TrajectoryReader::Ase;
  position_ = frame;
}

void TrajectoryFrames::checkEnd() {
  if (reader_ != TrajectoryReader::Ase || format_ != "lammps-dump-text" || !endWarning_.empty()) return;
  const std::size_t frames = countDumpFrames(path_);
  if (frames > position_)
    endWarning_ = "ASE read " + std::to_string(position_) + " of the " + std::to_string(frames) +
                  " frames of the LAMMPS dump '" + path_ +
                  "': it drops a last frame that holds fewer atoms than the frame before it; the built-in reader "
                  "reads every frame.";
}

std::optional<FramePosition> TrajectoryFrames::framePosition() const {
  if (reader_ != TrajectoryReader::Native) return std::nullopt;
  return frames_->framePosition();
}

void TrajectoryFrames::seekFrame(const FramePosition& position) {
  frames_->seekFrame(position);
  position_ = position.frame;
}

void TrajectoryFrames::applyOverrides(Structure& frame) {
  applyOverrides(frame, position_ - 1,
                 reader_ == TrajectoryReader::Ase || format_ == "extxyz" || format_ == "lammps-dump-text");
}

void TrajectoryFrames::applyOverrides(Structure& frame, std::size_t index, bool fileFlags) {
  if (overrides_.cell) {
    const Vec3 zero{0, 0, 0};
    if (!(frame.cell.a == zero && frame.cell.b == zero && frame.cell.c == zero))
      detail::fail("Frame " + std::to_string(index) + " of '" + path_ +
                   "' has a cell of its own, which the cell given (--cell, cell= in Python) would replace; leave "
                   "the cell out, or give it for files without a cell.");
    frame.cell = *overrides_.cell;
  }
  if (!overrides_.pbc) return;
  // Files of these formats say how their frames are periodic; the others are taken as periodic
  // wherever they have a cell. Frames built from cuts come in any order: the first counts.
  if (fileFlags && !overrides_.cell && frame.cell.pbc != *overrides_.pbc) {
    const std::lock_guard lock(overrideMutex_);
    if (!periodicityOverride_ || index < periodicityOverride_->frame)
      periodicityOverride_ = PeriodicityOverride{index, frame.cell.pbc, *overrides_.pbc};
  }
  frame.cell.pbc = *overrides_.pbc;
}

namespace {

/// A cut whose frame takes the periodicity and cell given for every frame once it is built.
class OverriddenCut final : public FrameCut {
 public:
  OverriddenCut(std::unique_ptr<FrameCut> cut, std::function<void(Structure&)> apply)
      : cut_(std::move(cut)), apply_(std::move(apply)) {}
  void build(Structure& frame) override {
    cut_->build(frame);
    apply_(frame);
  }
  FrameTime time() const override { return cut_->time(); }
  std::optional<CellOrigin> cellOrigin() const override { return cut_->cellOrigin(); }
  std::vector<std::int64_t> atomIds() const override { return cut_->atomIds(); }

 private:
  std::unique_ptr<FrameCut> cut_;
  std::function<void(Structure&)> apply_;
};

}  // namespace

bool TrajectoryFrames::next(Structure& frame) {
  if (!advance([&](FrameSource& frames) { return frames.next(frame); })) return false;
  applyOverrides(frame);
  return true;
}

std::unique_ptr<FrameCut> TrajectoryFrames::cut() {
  std::unique_ptr<FrameCut> cut;
  if (!advance([&](FrameSource& frames) { return (cut = frames.cut()) != nullptr; })) return nullptr;
  if (!overrides_.cell && !overrides_.pbc) return cut;
  const bool fileFlags = reader_ == TrajectoryReader::Ase || format_ == "extxyz" || format_ == "lammps-dump-text";
  return std::make_unique<OverriddenCut>(
      std::move(cut), [this, index = position_ - 1, fileFlags](Structure& frame) {
        applyOverrides(frame, index, fileFlags);
      });
}

bool TrajectoryFrames::skip() {
  return advance([](FrameSource& frames) { return frames.skip(); });
}

std::size_t TrajectoryFrames::passOverEmptyFrames() {
  const std::size_t passed = frames_->passOverEmptyFrames();
  position_ += passed;
  return passed;
}

double TrajectoryFrames::fractionRead() const { return frames_->fractionRead(); }

std::string TrajectoryFrames::note() const { return frames_->note(); }

FrameTime TrajectoryFrames::lastFrameTime() const { return frames_->lastFrameTime(); }

std::vector<std::int64_t> TrajectoryFrames::atomIds() const { return frames_->atomIds(); }

std::optional<CellOrigin> TrajectoryFrames::lastCellOrigin() const { return frames_->lastCellOrigin(); }

std::vector<std::int64_t> TrajectoryFrames::atomTypes() const { return frames_->atomTypes(); }

namespace {

std::unique_ptr<TrajectoryFrames> openFrames(const std::string& path, const TrajectoryRequest& request,
                                             const AseFrameOpener& ase) {
  const auto openAse = [path, request, ase](const std::string& format, std::size_t firstFrame, bool walked) {
    if (!ase)
      detail::fail(detail::fileFailure("read", path) +
                   " It needs ASE, and this build of tarvelo reads files only with its own readers, without Python.");
    AseFrames frames = ase(path, format, request.options, firstFrame);
    requireLammpsForElementMap(path, request, frames.format);
    // ASE walks an XYZ atom count line by line, so an absurd count would keep it busy for hours.
    if (!walked && (frames.format == "xyz" || frames.format == "extxyz")) detail::checkXyzAtomCounts(path);
    return frames;
  };
  const auto throughAse = [&](const std::string& format, bool walked) {
    AseFrames frames = openAse(format, 0, walked);
    return std::make_unique<TrajectoryFrames>(path, TrajectoryReader::Ase, std::move(frames.format),
                                              std::move(frames.frames), nullptr);
  };

  // A file only ASE reads, asked for by name, is left to ASE unopened: a pipe keeps its bytes.
  // ASE's name of the NetCDF trajectory format is taken for the own reader's.
  const TrajectoryFormat* asked = trajectoryFormatNamed(request.format);
  const std::string askedBinary = asked && asked->binary ? std::string(asked->name) : request.format;
  const bool binaryAsked = detail::isBinaryFormat(askedBinary);
  const bool nativeAsked = !request.format.empty() && (detail::isNativeFormat(request.format) || binaryAsked);
  detail::OpenedFile file = detail::openForReading(path);
  if (!file.regular && !request.format.empty() && (!nativeAsked || (request.forceAse && !binaryAsked))) {
    requireBinaryForTopology(path, request);
    file = detail::OpenedFile{};
    return throughAse(request.format, false);
  }

  file.readHead(detail::peekBytes);
  // Compressed text is read decompressed: its format is guessed from the decompressed head.
  const bool compressed =
      file.decompress(request.threads > 0 ? request.threads : std::max(std::thread::hardware_concurrency(), 1u));
  if (compressed) file.readHead(detail::peekBytes);

  // Binary trajectories have their own readers, whatever reader is asked for: ASE reads none
  // of them here.
  std::string binary = detail::binaryFormatOfContent(file.head);
  if (binary.empty())
    binary = request.format.empty()
                 ? detail::binaryFormatOfName(compressed ? detail::withoutCompressionExtension(path) : path)
                 : (binaryAsked ? askedBinary : std::string());
  if (!binary.empty()) {
    std::vector<std::int32_t> elements = topologyElements(path, binary, request, ase);
    std::unique_ptr<FrameSource> source;
    if (!trajectoryFormatNamed(binary)->pipes) {
      // libnetcdf opens the file itself and reads it at any offset.
      if (!file.regular || compressed)
        detail::fail(detail::fileFailure("read", path) + " " + titledFormat(binary, true) +
                     " trajectory is read at any offset of a regular file, and this one is " +
                     (compressed ? "compressed; decompress it first." : "not a regular file (a pipe, a FIFO or a device)."));
      file = detail::OpenedFile{};
      source = detail::netcdfFrames(path);
    } else {
      source = detail::binaryFrames(std::make_unique<detail::BinaryInput>(std::move(file)), binary);
    }
    auto frames = detail::withTopologyElements(std::move(source), std::move(elements), path, request.topology);
    return std::make_unique<TrajectoryFrames>(path, TrajectoryReader::Native, binary, std::move(frames), nullptr);
  }
  if (detail::pdbxContent(file) == PdbxContent::Plain) {
    requireBinaryForTopology(path, request);
    requireLammpsForElementMap(path, request, "pdbx");
    PdbxFile read = detail::readPdbx(std::move(file));
    auto frame = std::make_unique<SingleFrameSource>(std::move(read.structure),
                                                     pdbxReadNote(read, path));
    return std::make_unique<TrajectoryFrames>(path, TrajectoryReader::Pdbx, "pdbx", std::move(frame), nullptr);
  }

  // The native format, as ASE would guess it; ASE guesses a compressed file by the name it
  // has without its compression's extension.
  std::string guessed;
  if (!request.format.empty()) {
    guessed = nativeAsked ? request.format : std::string();
  } else {
    const std::string named = compressed ? detail::withoutCompressionExtension(path) : path;
    const detail::NameGuess byName = detail::guessFormatByName(named);
    guessed = byName.decided ? byName.format : detail::guessFormatByContent(named, file.head);
  }
  const std::string native = request.forceAse ? std::string() : guessed;
  if (native != "gromacs" && native != "lammps-dump-text") requireBinaryForTopology(path, request);
  if (native.empty()) {
    if (!file.regular)
      detail::fail(notRereadable(path, request.format.empty()
                                           ? "its format cannot be told from its first bytes; give the format."
                                           : "ASE would have to read it again from the start."));
    // ASE is told a format it would guess the same way, and the XYZ walk goes over the file
    // already open: ASE opens it once more, to read it.
    const std::string format = request.format.empty() ? guessed : request.format;
    const bool walk = !compressed && (format == "xyz" || format == "extxyz");
    if (walk) detail::checkXyzAtomCounts(std::move(file));
    file = detail::OpenedFile{};
    return throughAse(format, walk);
  }
  requireLammpsForElementMap(path, request, native);
  if (!request.topology.empty()) {
    // The topology's elements stand for the file's own: ASE, which knows no topology, does not
    // take such a file over.
    std::unique_ptr<FrameSource> frames;
    if (native == "gromacs") {
      std::vector<std::int32_t> elements = topologyElements(path, native, request, ase);
      frames = detail::withTopologyElements(
          detail::nativeFrames(std::make_unique<detail::LineReader>(std::move(file)), native, request.options),
          std::move(elements), path, request.topology);
    } else {
      ReadOptions options = request.options;
      options.typeElements = typeElementsOfData(path, request, ase);
      frames = detail::nativeFrames(std::make_unique<detail::LineReader>(std::move(file)), native, options);
    }
    return std::make_unique<TrajectoryFrames>(path, TrajectoryReader::Native, native, std::move(frames), nullptr);
  }
  // ASE cannot take over a pipe: the native reader's reason is the message then.
  std::function<AseFrames(std::size_t)> handOver;
  // ASE is told the format the native reader read: its guess would be the same.
  if (file.regular)
    handOver = [openAse, native](std::size_t firstFrame) { return openAse(native, firstFrame, false); };
  auto frames =
      detail::nativeFrames(std::make_unique<detail::LineReader>(std::move(file)), native, request.options);
  return std::make_unique<TrajectoryFrames>(path, TrajectoryReader::Native, native, std::move(frames),
                                            std::move(handOver));
}

}  // namespace

std::unique_ptr<TrajectoryFrames> openTrajectory(const std::string& path, const TrajectoryRequest& request,
                                                 const AseFrameOpener& ase) {
  std::unique_ptr<TrajectoryFrames> frames = openFrames(path, request, ase);
  frames->setOverrides(request.overrides);
  return frames;
}

}  // namespace tarvelo::core
