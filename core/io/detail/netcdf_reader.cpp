// AMBER-convention NetCDF trajectories (AMBER, LAMMPS dump netcdf, MDAnalysis) through
// libnetcdf: the global attribute Conventions names AMBER; coordinates(frame, atom, spatial) in
// Å, optionally cell_lengths(frame, cell_spatial) and cell_angles(frame, cell_angular) in
// degrees, each possibly with a scale_factor. libnetcdf reads any frame directly: passing over
// a frame reads nothing.

#include "tarvelo/io/detail/netcdf_reader.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/cell_parameters.hpp"
#include "tarvelo/io/detail/memory_budget.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/io/detail/netcdf_classic_layout.hpp"
#include "tarvelo/io/input_ends_inside_frame.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <netcdf.h>
#include <netcdf_mem.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace tarvelo::core::detail {

namespace {

constexpr std::size_t chunkAtoms = std::size_t{1} << 16;

/// libnetcdf (and the HDF5 beneath it) is not thread-safe: every call into it, from any reader
/// on any thread, holds this one lock.
std::mutex& libnetcdfLock() {
  static std::mutex lock;
  return lock;
}

template <class Call>
auto withLibnetcdf(Call&& call) {
  const std::lock_guard<std::mutex> held(libnetcdfLock());
  return call();
}

std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

class NetcdfFrames final : public FrameSource {
 public:
  /// Takes over the open file `id`; `memory` holds the bytes of a file opened from memory.
  /// `header` holds the file's first bytes, `fileBytes` its size.
  NetcdfFrames(int id, std::string path, std::shared_ptr<std::string> memory, std::string_view header,
               std::uint64_t fileBytes, int fd)
      : id_(id), path_(std::move(path)), memory_(std::move(memory)), fd_(fd) {
    try {
      readHeader(fileBytes);
      checkExtent(header, fileBytes);
    } catch (...) {
      nc_close(id_);
      if (fd_ >= 0) ::close(fd_);
      throw;
    }
  }
  ~NetcdfFrames() override {
    withLibnetcdf([&] { return nc_close(id_); });
    if (fd_ >= 0) ::close(fd_);
  }
  NetcdfFrames(const NetcdfFrames&) = delete;
  NetcdfFrames& operator=(const NetcdfFrames&) = delete;

  bool next(Structure& frame) override {
    if (frame_ >= frames_) return false;
    if (frame_ >= complete_)
      throw InputEndsInsideFrame("'" + path_ + "' ends inside frame " + std::to_string(frame_) + ": its header counts " +
           std::to_string(frames_) + " frames, and it holds the bytes of " + std::to_string(complete_) + ".");
    if (checkAtoms_) checkAtoms_(atoms_);
    std::vector<Atom> kept = std::move(frame.atoms);
    resetFrame(frame);
    frame.atoms = std::move(kept);
    // The atoms of the frame before are written over; more are made only as values arrive.
    if (frame.atoms.size() > atoms_) frame.atoms.resize(atoms_);
    // A frame the header declares but nothing wrote (a netCDF-4 file stores no such frames, and
    // may declare millions in a few bytes) reads as the fill value throughout.
    bool unwritten = atoms_ > 0;
    for (std::size_t done = 0; done < atoms_;) {
      const std::size_t n = std::min(chunkAtoms, atoms_ - done);
      const std::size_t start[3] = {frame_, done, 0};
      const std::size_t count[3] = {1, n, 3};
      buffer_.resize(3 * n);
      // Floats are taken as floats: libnetcdf converts them to doubles more slowly than a cast.
      if (coordinatesDirect_.width != 0) {
        readDirect(coordinatesDirect_, 3 * done, 3 * n, buffer_.data());
      } else if (floats_) {
        floatBuffer_.resize(3 * n);
        check(withLibnetcdf([&] { return nc_get_vara_float(id_, coordinates_, start, count, floatBuffer_.data()); }),
              "its coordinates");
        std::copy(floatBuffer_.begin(), floatBuffer_.end(), buffer_.begin());
      } else {
        check(withLibnetcdf([&] { return nc_get_vara_double(id_, coordinates_, start, count, buffer_.data()); }),
              "its coordinates");
      }
      if (frame.atoms.size() < done + n) frame.atoms.resize(done + n);
      Atom* atoms = frame.atoms.data() + done;
      bool finite = true;
      // A written frame is told by its first value that is not the fill value.
      for (std::size_t k = 0; unwritten && k < 3 * n; ++k) unwritten = buffer_[k] == fill_;
      for (std::size_t k = 0; k < n; ++k) {
        const Vec3 p{buffer_[3 * k] * scale_, buffer_[3 * k + 1] * scale_, buffer_[3 * k + 2] * scale_};
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        atoms[k] = Atom{0, p};
      }
      // Only a scale below 1 takes a coordinate below the normal numbers, where distinct atoms merge.
      bool collapsed = false;
      if (scale_ < 1.0)
        for (std::size_t k = 0; k < 3 * n; ++k)
          collapsed = collapsed || (buffer_[k] != 0.0 && std::fabs(buffer_[k] * scale_) < std::numeric_limits<double>::min());
      if (!finite)
        for (std::size_t k = 0; k < n; ++k) {
          const Vec3& p = atoms[k].position;
          if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            failInFrame("atom " + std::to_string(done + k) + " has a non-finite coordinate");
        }
      if (collapsed)
        for (std::size_t k = 0; k < 3 * n; ++k)
          if (buffer_[k] != 0.0 && std::fabs(buffer_[k] * scale_) < std::numeric_limits<double>::min())
            failInFrame("the scale_factor of the coordinates, " + shortNumber(scale_) + ", takes atom " +
                        std::to_string(done + k / 3) + "'s coordinate " + shortNumber(buffer_[k]) +
                        " to less than the smallest number a coordinate holds, where distinct atoms merge");
      done += n;
    }
    if (unwritten)
      failInFrame("it holds no coordinates, only the fill value of a frame that was declared but never written");
    if (lengths_ >= 0) frame.cell = cell();
    if (time_ >= 0) {
      double value = 0.0;
      const std::size_t at[1] = {frame_};
      if (withLibnetcdf([&] { return nc_get_var1_double(id_, time_, at, &value); }) == NC_NOERR &&
          std::isfinite(value * timeScale_))
        lastTime_.time = value * timeScale_;
    }
    ++frame_;
    return true;
  }

  bool skip() override {
    if (frame_ >= frames_) return false;
    if (frame_ >= complete_) {
      Structure ignored;
      return next(ignored);
    }
    ++frame_;
    return true;
  }

  FrameTime lastFrameTime() const override { return lastTime_; }
  void checkDeclaredAtoms(std::function<void(std::size_t)> check) override { checkAtoms_ = std::move(check); }
  // Any frame is read where it lies: its index is its position.
  std::optional<FramePosition> framePosition() const override { return FramePosition{0, frame_}; }
  void seekFrame(const FramePosition& position) override { frame_ = position.frame; }

  double fractionRead() const override {
    return frames_ == 0 ? 1.0 : static_cast<double>(frame_) / static_cast<double>(frames_);
  }

 private:
  [[noreturn]] void failFile(const std::string& problem) const {
    fail(fileFailure("read", path_) + " It is no AMBER NetCDF trajectory: " + problem + ".");
  }
  [[noreturn]] void failInFrame(const std::string& problem) const {
    fail("Frame " + std::to_string(frame_) + " of '" + path_ + "': " + problem + ".");
  }
  void check(int status, const std::string& what) const {
    if (status != NC_NOERR)
      fail("Frame " + std::to_string(frame_) + " of '" + path_ + "': " + what + " could not be read: " +
           nc_strerror(status) + ".");
  }

  std::string textAttribute(int variable, const char* name) const {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(id_, variable, name, &type, &length) != NC_NOERR || type != NC_CHAR || length > 4096) return {};
    std::string text(length, '\0');
    if (nc_get_att_text(id_, variable, name, text.data()) != NC_NOERR) return {};
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }

  double scaleFactor(int variable, const char* name) const {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(id_, variable, "scale_factor", &type, &length) != NC_NOERR) return 1.0;
    double factor = 0.0;
    if (length != 1 || type == NC_CHAR || type == NC_STRING || nc_get_att_double(id_, variable, "scale_factor", &factor) != NC_NOERR ||
        !std::isfinite(factor))
      failFile(std::string("the scale_factor of ") + name + " is no finite number");
    return factor;
  }

  /// What libnetcdf reads where nothing was written: the variable's _FillValue, else the
  /// default of its type; NaN (equal to no value) when the variable is written without fill.
  double fillValue(int variable, nc_type type) const {
    int noFill = 0;
    if (nc_inq_var_fill(id_, variable, &noFill, nullptr) == NC_NOERR && noFill != 0)
      return std::numeric_limits<double>::quiet_NaN();
    double value = 0.0;
    std::size_t length = 0;
    nc_type attributeType = NC_NAT;
    if (nc_inq_att(id_, variable, "_FillValue", &attributeType, &length) == NC_NOERR && length == 1 &&
        nc_get_att_double(id_, variable, "_FillValue", &value) == NC_NOERR)
      return type == NC_FLOAT ? static_cast<double>(static_cast<float>(value)) : value;
    return type == NC_FLOAT ? static_cast<double>(NC_FILL_FLOAT) : type == NC_DOUBLE ? NC_FILL_DOUBLE
                                                                                       : std::numeric_limits<double>::quiet_NaN();
  }

  std::size_t dimension(const char* name, bool required) const {
    int id = -1;
    if (nc_inq_dimid(id_, name, &id) != NC_NOERR) {
      if (required) failFile(std::string("it has no dimension '") + name + "'");
      return 0;
    }
    std::size_t length = 0;
    nc_inq_dimlen(id_, id, &length);
    return length;
  }

  /// The variable `name` over the named dimensions, in their order; -1 when absent.
  int variable(const char* name, std::initializer_list<const char*> dimensions) const {
    int id = -1;
    if (nc_inq_varid(id_, name, &id) != NC_NOERR) return -1;
    int count = 0;
    nc_type type = NC_NAT;
    nc_inq_varndims(id_, id, &count);
    nc_inq_vartype(id_, id, &type);
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
      failFile(std::string("its variable '") + name + "' holds no numbers");
    if (count != static_cast<int>(dimensions.size()))
      failFile(std::string("its variable '") + name + "' does not have the dimensions of the convention");
    int ids[NC_MAX_VAR_DIMS];
    nc_inq_vardimid(id_, id, ids);
    int k = 0;
    for (const char* dimension : dimensions) {
      char actual[NC_MAX_NAME + 1] = {};
      nc_inq_dimname(id_, ids[k++], actual);
      if (std::strcmp(actual, dimension) != 0)
        failFile(std::string("its variable '") + name + "' does not have the dimensions of the convention");
    }
    return id;
  }

  /// The time is reported in ps; LAMMPS writes a `units real` run's in femtoseconds. No units
  /// is AMBER's picoseconds.
  double picosecondsPerUnit(const std::string& named) const {
    const std::string units = lowercase(named);
    if (units.empty() || units == "picosecond" || units == "picoseconds") return 1.0;
    if (units == "femtosecond" || units == "femtoseconds") return 1e-3;
    if (units == "nanosecond" || units == "nanoseconds") return 1e3;
    failFile("its time is in '" + named + "', not in picosecond, femtosecond or nanosecond");
  }

  void readHeader(std::uint64_t fileBytes) {
    const std::string conventions = textAttribute(NC_GLOBAL, "Conventions");
    bool amber = false;
    std::size_t at = 0;
    while (at < conventions.size()) {
      const std::size_t end = conventions.find_first_of(", \t", at);
      if (conventions.substr(at, end == std::string::npos ? std::string::npos : end - at) == "AMBER") amber = true;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    if (!amber) failFile("its attribute Conventions does not name AMBER");
    frames_ = dimension("frame", true);
    atoms_ = dimension("atom", true);
    if (const std::string beyond = atomsBeyondMemory(atoms_); !beyond.empty())
      fail(fileFailure("read", path_) + " Its dimension 'atom' declares " + beyond + ".");
    if (dimension("spatial", true) != 3) failFile("its dimension 'spatial' is not 3");
    coordinates_ = variable("coordinates", {"frame", "atom", "spatial"});
    if (coordinates_ < 0) failFile("it has no variable 'coordinates'");
    const std::string units = lowercase(textAttribute(coordinates_, "units"));
    if (!units.empty() && units != "angstrom" && units != "angstroms")
      failFile("its coordinates are in '" + units + "', not in angstrom");
    scale_ = scaleFactor(coordinates_, "the coordinates");
    if (!(scale_ > 0.0))
      fail(fileFailure("read", path_) + " The scale_factor of its coordinates is " + shortNumber(scale_) +
           ", which cannot hold coordinates: it must be a positive number.");
    nc_type type = NC_NAT;
    nc_inq_vartype(id_, coordinates_, &type);
    floats_ = type == NC_FLOAT;
    fill_ = fillValue(coordinates_, type);
    // A file of classic format holds its numbers as they are: each frame's must fit in it.
    int format = 0;
    nc_inq_format(id_, &format);
    if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC && 3 * atoms_ > fileBytes)
      failFile("its " + std::to_string(atoms_) + " atoms take more than the file's " + std::to_string(fileBytes) +
               " bytes");
    time_ = variable("time", {"frame"});
    if (time_ >= 0) timeScale_ = scaleFactor(time_, "the time") * picosecondsPerUnit(textAttribute(time_, "units"));
    lengths_ = variable("cell_lengths", {"frame", "cell_spatial"});
    if (lengths_ >= 0) {
      if (dimension("cell_spatial", true) != 3) failFile("its dimension 'cell_spatial' is not 3");
      angles_ = variable("cell_angles", {"frame", "cell_angular"});
      if (angles_ < 0) failFile("it has cell lengths without cell angles");
      if (dimension("cell_angular", true) != 3) failFile("its dimension 'cell_angular' is not 3");
      const std::string degrees = lowercase(textAttribute(angles_, "units"));
      if (!degrees.empty() && degrees != "degree" && degrees != "degrees")
        failFile("its cell angles are in '" + degrees + "', not in degrees");
      lengthScale_ = scaleFactor(lengths_, "the cell lengths");
      angleScale_ = scaleFactor(angles_, "the cell angles");
    }
  }

  /// libnetcdf reads the bytes that a classic file cut short lacks as zeros: the frames whose
  /// variables lie wholly inside the file are the complete ones.
  void checkExtent(std::string_view header, std::uint64_t fileBytes) {
    complete_ = frames_;
    const std::optional<NetcdfClassicLayout> layout = netcdfClassicLayout(header);
    if (!layout) return;
    for (const auto& [name, extent] : layout->variables) {
      const std::uint64_t end = extent.begin + extent.size;
      if (end < extent.begin || end > fileBytes) {
        if (!extent.record) failFile("its variable '" + name + "' lies beyond the end of the file");
        complete_ = 0;
        continue;
      }
      if (!extent.record || layout->recordSize == 0) continue;
      const std::uint64_t frames = (fileBytes - end) / layout->recordSize + 1;
      if (frames < complete_) complete_ = static_cast<std::size_t>(frames);
    }
    // The variables of a classic file lie as big-endian numbers at a fixed stride: read there
    // directly, they cost libnetcdf's buffering and conversions less.
    stride_ = layout->recordSize;
    const auto directly = [&](const char* name, int id, std::size_t values) {
      Direct direct;
      nc_type type = NC_NAT;
      nc_inq_vartype(id_, id, &type);
      const auto extent = layout->variables.find(name);
      if (extent == layout->variables.end() || !extent->second.record || (type != NC_FLOAT && type != NC_DOUBLE))
        return direct;
      direct.width = type == NC_FLOAT ? 4 : 8;
      if (extent->second.size < values * direct.width) return Direct{};
      direct.begin = extent->second.begin;
      return direct;
    };
    coordinatesDirect_ = directly("coordinates", coordinates_, 3 * atoms_);
    if (lengths_ >= 0) {
      lengthsDirect_ = directly("cell_lengths", lengths_, 3);
      anglesDirect_ = directly("cell_angles", angles_, 3);
    }
  }

  /// Where a variable's values lie in a classic file; width 0 when they are read through libnetcdf.
  struct Direct {
    std::uint64_t begin = 0;
    std::size_t width = 0;
  };

  /// Values [first, first + n) of the variable in the current frame, read from the file.
  void readDirect(const Direct& direct, std::size_t first, std::size_t n, double* out) {
    const std::size_t width = direct.width;
    const std::uint64_t offset = direct.begin + frame_ * stride_ + width * first;
    const std::size_t size = width * n;
    // Grown, never shrunk: the cell's few bytes between two frames' coordinates would have the
    // buffer zeroed again each frame.
    if (bytes_.size() < size) bytes_.resize(size);
    if (memory_) {
      std::memcpy(bytes_.data(), memory_->data() + offset, size);
    } else {
      std::size_t got = 0;
      while (got < size) {
        const ssize_t r = ::pread(fd_, bytes_.data() + got, size - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
          fail("Frame " + std::to_string(frame_) + " of '" + path_ + "': its coordinates could not be read: " +
               (r < 0 ? systemReason(errno) : std::string("the file ends")) + ".");
        got += static_cast<std::size_t>(r);
      }
    }
    for (std::size_t k = 0; k < n; ++k)
      out[k] = width == 4 ? static_cast<double>(loadF32(bytes_.data() + 4 * k, true)) : loadF64(bytes_.data() + 8 * k, true);
  }

  Cell cell() {
    double lengths[3] = {}, angles[3] = {};
    const std::size_t start[2] = {frame_, 0};
    const std::size_t count[2] = {1, 3};
    if (lengthsDirect_.width != 0)
      readDirect(lengthsDirect_, 0, 3, lengths);
    else
      check(withLibnetcdf([&] { return nc_get_vara_double(id_, lengths_, start, count, lengths); }),
            "its cell lengths");
    if (anglesDirect_.width != 0)
      readDirect(anglesDirect_, 0, 3, angles);
    else
      check(withLibnetcdf([&] { return nc_get_vara_double(id_, angles_, start, count, angles); }),
            "its cell angles");
    for (int k = 0; k < 3; ++k) {
      lengths[k] *= lengthScale_;
      angles[k] *= angleScale_;
      if (!std::isfinite(lengths[k]) || !std::isfinite(angles[k])) failInFrame("the cell holds a non-finite number");
    }
    if (lengths[0] == 0 && lengths[1] == 0 && lengths[2] == 0) return Cell{};
    if (lengths[0] < 0 || lengths[1] < 0 || lengths[2] < 0) failInFrame("a cell length is not positive");
    // LAMMPS writes 0 along a non-periodic axis (boundary p p s): the flat cell that the
    // trajectory's reader completes, as for a sheet without vacuum.
    std::optional<Cell> cell = cellFromParameters(lengths[0] == 0 ? 1.0 : lengths[0], lengths[1] == 0 ? 1.0 : lengths[1],
                                                  lengths[2] == 0 ? 1.0 : lengths[2], angles[0], angles[1], angles[2]);
    if (!cell) failInFrame("the cell angles describe no cell");
    Vec3* axes[3] = {&cell->a, &cell->b, &cell->c};
    for (int k = 0; k < 3; ++k)
      if (lengths[k] == 0) {
        *axes[k] = Vec3{0, 0, 0};
        cell->pbc[static_cast<std::size_t>(k)] = false;
      }
    return *cell;
  }

  int id_;
  std::string path_;
  std::shared_ptr<std::string> memory_;  // the bytes libnetcdf reads, for a file opened from memory
  std::size_t frames_ = 0;
  std::size_t atoms_ = 0;
  std::size_t frame_ = 0;
  std::size_t complete_ = 0;  ///< frames whose bytes the file holds
  int coordinates_ = -1;
  int lengths_ = -1;
  int time_ = -1;
  double timeScale_ = 1.0;
  FrameTime lastTime_;  ///< the time (ps) of the frame read last
  int angles_ = -1;
  double scale_ = 1.0;
  double lengthScale_ = 1.0;
  double angleScale_ = 1.0;
  bool floats_ = false;
  double fill_ = 0.0;  ///< the coordinates' fill value
  std::function<void(std::size_t)> checkAtoms_;
  std::uint64_t stride_ = 0;  ///< bytes from a frame's values to the next frame's, in a classic file
  Direct coordinatesDirect_;
  Direct lengthsDirect_;
  Direct anglesDirect_;
  int fd_ = -1;          ///< the file, for direct reads; -1 for a file in memory
  std::string bytes_;
  std::vector<double> buffer_;
  std::vector<float> floatBuffer_;
};

}  // namespace

namespace {

/// A classic header that libnetcdf would take on trust is refused before it sees it.
void checkClassicHeader(std::string_view header, const std::string& path) {
  if (header.substr(0, 3) != "CDF" || netcdfClassicLayout(header)) return;
  fail(fileFailure("read", path) +
       " Its NetCDF header is not one libnetcdf reads safely: cut short, longer than 4 MiB, or with counts, "
       "types or shapes beyond what libnetcdf reads.");
}

}  // namespace

std::unique_ptr<FrameSource> netcdfFrames(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failOnFile("open", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    failOnFile("open", path, error);
  }
  // The header, to check it and to tell where the frames lie. A trajectory's takes a few
  // kilobytes; a longer one is read again, up to 4 MiB.
  std::string header;
  for (const std::uint64_t bytes : {std::uint64_t{1} << 16, std::uint64_t{1} << 22}) {
    header.resize(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), bytes)));
    const ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    header.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (netcdfClassicLayout(header) || header.size() < bytes) break;
  }
  int id = -1;
  // The header is read through libnetcdf as the frames are made.
  const std::lock_guard<std::mutex> held(libnetcdfLock());
  try {
    checkClassicHeader(header, path);
    const int status = nc_open(path.c_str(), NC_NOWRITE, &id);
    if (status != NC_NOERR)
      fail(fileFailure("read", path, std::string("libnetcdf cannot open it: ") + nc_strerror(status)));
  } catch (...) {
    ::close(fd);
    throw;
  }
  return std::make_unique<NetcdfFrames>(id, path, nullptr, header, static_cast<std::uint64_t>(info.st_size), fd);
}

std::unique_ptr<FrameSource> netcdfFramesOfBytes(std::string bytes, const std::string& name) {
  auto memory = std::make_shared<std::string>(std::move(bytes));
  checkClassicHeader(std::string_view(*memory).substr(0, std::size_t{1} << 22), name);
  int id = -1;
  const std::lock_guard<std::mutex> held(libnetcdfLock());
  const int status = nc_open_mem(name.c_str(), NC_NOWRITE, memory->size(), memory->data(), &id);
  if (status != NC_NOERR) fail(fileFailure("read", name, std::string("libnetcdf cannot open it: ") + nc_strerror(status)));
  const std::uint64_t size = memory->size();
  const std::string_view header = *memory;
  return std::make_unique<NetcdfFrames>(id, name, std::move(memory), header, size, -1);
}

}  // namespace tarvelo::core::detail
