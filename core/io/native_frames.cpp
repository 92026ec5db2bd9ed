#include "tarvelo/io/native_frames.hpp"

#include "tarvelo/io/detail/line_reader.hpp"
#include "tarvelo/io/detail/native_readers.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core {

namespace {

constexpr std::array<std::string_view, 7> nativeFormats{
    "extxyz", "xyz", "lammps-dump-text", "lammps-data", "vasp", "vasp-xdatcar", "gromacs"};

bool isNative(std::string_view format) {
  for (std::string_view name : nativeFormats)
    if (format == name) return true;
  return false;
}

// ase.io.formats reads this much of a file to guess its format from the content.
constexpr std::size_t peekBytes = 50000;

// fnmatch with the only wildcard ASE's patterns use, '*'.
bool globMatch(std::string_view text, std::string_view pattern) {
  std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct Pattern {
  std::string_view format;
  std::string_view pattern;
};

// ASE 3.22's name patterns and content signatures, in its order of formats; the LAMMPS dump
// signature (a regular expression) falls between the two signature lists.
constexpr std::array<Pattern, 17> namePatterns{{
    {"cmdft", "*I_info"},
    {"crystal", "f34"},
    {"crystal", "34"},
    {"dlp4", "*CONFIG*"},
    {"dlp-history", "HISTORY"},
    {"elk", "GEOMETRY.OUT"},
    {"exciting", "input.xml"},
    {"gpumd", "xyz.in"},
    {"octopus-in", "inp"},
    {"siesta-xv", "*.XV"},
    {"turbomole", "coord"},
    {"turbomole-gradient", "gradient"},
    {"vasp", "*POSCAR*"},
    {"vasp", "*CONTCAR*"},
    {"vasp-out", "*OUTCAR*"},
    {"vasp-xdatcar", "*XDATCAR*"},
    {"vasp-xml", "*vasp*.xml"},
}};

constexpr std::array<std::string_view, 14> magicBeforeLammps{
    "*znucl *",
    "*.Version * of ABINIT",
    "*Invoking FHI-aims ...",
    "*&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&&\n",
    "Geometry",
    "*\n&system",
    "*\n&SYSTEM",
    "*Program PWSCF",
    "*GAMESS",
    " $DATA",
    "*Entering Gaussian System",
    "*  ___ ___ ___ _ _ _",
    "- of UlmGPAW",
    "AFFormatGPAW"};

constexpr std::array<std::string_view, 13> magicAfterLammps{"CDF",
                                                            "*Northwest Computational Chemistry Package",
                                                            "*:simulation xmlns:",
                                                            "- of UlmASE-Trajectory",
                                                            "AFFormatASE-Trajectory",
                                                            "$coord",
                                                            "$grad",
                                                            "*\nANIMSTEPS",
                                                            "*\nCRYSTAL",
                                                            "*\nSLAB",
                                                            "*\nPOLYMER",
                                                            "*\nMOLECULE",
                                                            "*\nATOMS"};

// Extensions ASE maps to a format of its own.
constexpr std::array<std::string_view, 38> knownExtensions{
    "34",   "ascii",   "car",        "castep", "cell", "cif",  "cml", "com",    "con",    "config",
    "cube", "dat",     "dcd",        "f34",    "g96",  "geom", "gjf", "gro",    "in",     "json",
    "log",  "md",      "nomad-json", "nwi",    "nwo",  "out",  "pdb", "phonon", "poscar", "pwi",
    "pwo",  "restart", "rmc6f",      "shelx",  "traj", "vtu",  "xtl", "xyz"};

bool anyMagic(std::string_view data, const auto& patterns) {
  for (std::string_view magic : patterns)
    if (globMatch(data, std::string(magic) + "*")) return true;
  return false;
}

// re.match(b'.*?^ITEM: TIMESTEP$', data, re.M | re.S): a line that is exactly "ITEM: TIMESTEP".
bool lammpsDumpMagic(std::string_view data) {
  constexpr std::string_view key = "ITEM: TIMESTEP";
  for (std::size_t at = data.find(key); at != std::string_view::npos; at = data.find(key, at + 1)) {
    const bool lineStart = at == 0 || data[at - 1] == '\n';
    const std::size_t after = at + key.size();
    if (lineStart && (after == data.size() || data[after] == '\n')) return true;
  }
  return false;
}

// Python's os.path.splitext on a base name: leading dots do not start an extension.
std::string_view extensionOf(std::string_view basename) {
  const std::size_t dot = basename.rfind('.');
  if (dot == std::string_view::npos) return {};
  for (std::size_t i = 0; i < dot; ++i)
    if (basename[i] != '.') return basename.substr(dot);
  return {};
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string guessFormat(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};  // ASE's bundletrajectory
  if (path.rfind("postgres", 0) == 0 || path.rfind("mysql", 0) == 0 || path.rfind("mariadb", 0) == 0)
    return {};

  const std::size_t slash = path.rfind('/');
  const std::string_view basename = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const bool hasDot = basename.find('.') != std::string_view::npos;
  const std::string ext =
      hasDot ? lowercase(extensionOf(basename).substr(extensionOf(basename).empty() ? 0 : 1)) : "";

  for (const auto& [format, pattern] : namePatterns)
    if (globMatch(basename, pattern)) return isNative(format) ? std::string(format) : std::string();

  // Only regular files are read to guess: a FIFO would block and a pipe would be consumed.
  if (::stat(path.c_str(), &info) != 0) detail::failOnFile("open", path, errno);
  if (!S_ISREG(info.st_mode)) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) detail::failOnFile("open", path, errno);
  std::string data(peekBytes, '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  if (data.empty()) return {};

  if (anyMagic(data, magicBeforeLammps)) return {};
  if (lammpsDumpMagic(data)) return "lammps-dump-text";
  if (anyMagic(data, magicAfterLammps)) return {};

  if (hasDot) {
    if (ext == "xyz") return "extxyz";
    if (ext == "gro") return "gromacs";
    if (ext == "poscar") return "vasp";
    for (std::string_view known : knownExtensions)
      if (ext == known) return {};
    // ASE takes an unknown extension for a format name.
    for (std::string_view name : nativeFormats)
      if (ext == name) return ext;
    // Where ASE finds no format, the usual LAMMPS names.
    if (ext == "data") return "lammps-data";
    if (ext == "lammpstrj" || ext == "dump") return "lammps-dump-text";
    return {};
  }
  // ASE's last guess: a first line of digits is an XYZ atom count.
  std::string_view first(data);
  first = first.substr(0, first.find_first_of("\r\n"));
  while (!first.empty() && std::strchr(" \t\v\f", first.front()) != nullptr) first.remove_prefix(1);
  while (!first.empty() && std::strchr(" \t\v\f", first.back()) != nullptr) first.remove_suffix(1);
  if (first.empty()) return {};
  for (char c : first)
    if (c < '0' || c > '9') return {};
  return "extxyz";
}

bool isCompressed(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string ext =
      lowercase(extensionOf(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1)));
  return ext == ".gz" || ext == ".bz2" || ext == ".xz";
}

}  // namespace

std::string nativeFormat(const std::string& path, const std::string& format) {
  if (isCompressed(path)) return {};
  if (format.empty()) return guessFormat(path);
  for (std::string_view known : nativeFormats)
    if (format == known) return format;
  return {};
}

std::unique_ptr<FrameSource> openNativeFrames(const std::string& path, const std::string& nativeFormat,
                                              const ReadOptions& options) {
  return detail::nativeFrames(std::make_unique<detail::LineReader>(path), nativeFormat, options);
}

namespace detail {

std::unique_ptr<FrameSource> nativeFrames(std::unique_ptr<LineReader> lines, const std::string& nativeFormat,
                                          const ReadOptions& options) {
  if (nativeFormat == "extxyz") return extxyzFrames(std::move(lines));
  if (nativeFormat == "xyz") return xyzFrames(std::move(lines));
  if (nativeFormat == "lammps-dump-text") return lammpsDumpFrames(std::move(lines), options);
  if (nativeFormat == "lammps-data") return lammpsDataFrames(std::move(lines), options);
  if (nativeFormat == "vasp") return vaspFrames(std::move(lines));
  if (nativeFormat == "vasp-xdatcar") return xdatcarFrames(std::move(lines));
  if (nativeFormat == "gromacs") return gromacsFrames(std::move(lines));
  throw std::runtime_error("No native reader reads the format '" + nativeFormat + "'.");
}

std::unique_ptr<FrameSource> nativeFramesOfText(std::string_view text, const std::string& nativeFormat,
                                                const ReadOptions& options, const std::string& name) {
  return nativeFrames(std::make_unique<LineReader>(text, name), nativeFormat, options);
}

void resetFrame(Structure& frame) {
  frame.atoms.clear();
  frame.cell = Cell{};
  frame.bondOrders.clear();
  frame.scalarArrays.clear();
  frame.vectorArrays.clear();
  frame.atomLabels.clear();
  frame.forcedBonds.clear();
  frame.forbiddenBonds.clear();
}

int atomicNumberOfSymbol(std::string_view symbol) {
  if (symbol.size() == 1 && (symbol[0] == 'X' || symbol[0] == 'x')) return 0;
  const int z = atomicNumberOf(symbol);
  return z == 0 ? -1 : z;
}

int atomicNumberOfExactSymbol(std::string_view symbol) {
  const int z = atomicNumberOfSymbol(symbol);
  return z >= 0 && symbol == elementOf(z).symbol ? z : -1;
}

int elementOfType(std::int64_t type, const std::vector<std::int32_t>& typeElements) {
  if (typeElements.empty()) return type >= 0 && type < elementCount ? static_cast<int>(type) : -2;
  std::int64_t index = type - 1;
  const auto size = static_cast<std::int64_t>(typeElements.size());
  if (index < 0) index += size;
  return index >= 0 && index < size ? typeElements[static_cast<std::size_t>(index)] : -1;
}

}  // namespace detail

}  // namespace tarvelo::core
