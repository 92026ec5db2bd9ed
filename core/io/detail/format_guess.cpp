/*
 * Picks the name of the native reader for a path, and answers with an empty string when none takes
 * the file. nativeFormat drives the rest: a compression extension ends the search, a format given
 * by the caller is only checked, then the name patterns are tried, and the file is opened only if
 * they leave the matter open. Within the content guess the first rule that matches wins, so
 * signatures outrank extensions and the digit test comes last. Reordering the tables or the tests
 * can therefore change the reader a file gets.
 */
#include "tarvelo/io/detail/format_guess.hpp"

#include "tarvelo/io/detail/opened_file.hpp"
#include "tarvelo/io/trajectory_formats.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace tarvelo::core::detail {

namespace {

// fnmatch with the only wildcard ASE's patterns use, '*'.
bool globMatch(std::string_view text, std::string_view pattern) {
  // Linear matching that remembers just the last '*': on a mismatch that star swallows one
  // character more and matching resumes behind it. For "XXY" against "*XY", the second X fails
  // against Y, the star takes the first X, and "XY" then matches.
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
  // The pattern must be used up as well as the text, so a match covers the whole text; trailing
  // stars may stand for nothing.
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

// A leading '*' lets a signature stand anywhere in the peeked bytes; without one it must begin at
// the first byte. anyMagic adds the trailing '*'.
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

// Signatures that start with "*\n" need a line break before the keyword, so the keyword on the
// very first line does not match.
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
  // The search resumes one byte after a rejected hit, so a mention inside a longer line does not
  // hide a real header further on. In "\nITEM: TIMESTEP\n" the key is found at 1, data[0] is a
  // line break, and after is 15, the closing one.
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
  // The result keeps its dot: "a.tar.gz" gives ".gz", while ".bashrc" and "..gz" give nothing
  // because only dots precede the last dot.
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

std::string_view basenameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return path.substr(slash == std::string_view::npos ? 0 : slash + 1);
}

}  // namespace

// An unknown name and a binary format both answer false.
bool isNativeFormat(std::string_view format) {
  const TrajectoryFormat* described = trajectoryFormatNamed(format);
  return described != nullptr && !described->binary;
}

NameGuess guessFormatByName(const std::string& path) {
  struct stat info {};
  // A failed stat is no error here: a path that does not exist is still judged by its name.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {true, {}};  // ASE's bundletrajectory
  if (path.rfind("postgres", 0) == 0 || path.rfind("mysql", 0) == 0 || path.rfind("mariadb", 0) == 0)
    return {true, {}};
  const std::string_view name = basenameOf(path);
  // The first pattern that fits decides, case-sensitively, even when its format has no native
  // reader: "run_OUTCAR" returns decided with an empty format, which keeps nativeFormat from
  // opening the file.
  for (const auto& [format, pattern] : namePatterns)
    if (globMatch(name, pattern)) return {true, isNativeFormat(format) ? std::string(format) : std::string()};
  return {};
}

std::string guessFormatByContent(const std::string& path, std::string_view data) {
  // Cutting the data here keeps the answer the same however much the caller read.
  if (data.size() > peekBytes) data = data.substr(0, peekBytes);
  if (data.empty()) return {};
  const std::string_view name = basenameOf(path);
  const bool hasDot = name.find('.') != std::string_view::npos;
  // The dot is dropped only if there is an extension, since substr(1) on an empty view would
  // throw. A name such as ".xyz" has a dot but an empty ext.
  const std::string ext = hasDot ? lowercase(extensionOf(name).substr(extensionOf(name).empty() ? 0 : 1)) : "";

  if (anyMagic(data, magicBeforeLammps)) return {};
  if (lammpsDumpMagic(data)) return "lammps-dump-text";
  if (anyMagic(data, magicAfterLammps)) return {};

  // Any dot in the name settles the matter in this block; the atom-count guess below is for names
  // without one.
  if (hasDot) {
    if (ext == "xyz") return "extxyz";
    if (ext == "gro") return "gromacs";
    if (ext == "poscar") return "vasp";
    for (std::string_view known : knownExtensions)
      if (ext == known) return {};
    // ASE takes an unknown extension for a format name.
    for (const TrajectoryFormat& format : trajectoryFormats())
      if (!format.binary && ext == format.name) return ext;
    // Where ASE finds no format, the usual LAMMPS names.
    const std::string lammps = lammpsFormatByName(path);
    if (!lammps.empty()) return lammps;
    return {};
  }
  // ASE's last guess: a first line of digits is an XYZ atom count.
  std::string_view first(data);
  first = first.substr(0, first.find_first_of("\r\n"));
  while (!first.empty() && std::strchr(" \t\v\f", first.front()) != nullptr) first.remove_prefix(1);
  while (!first.empty() && std::strchr(" \t\v\f", first.back()) != nullptr) first.remove_suffix(1);
  if (first.empty()) return {};
  // A sign, a decimal point or a second field rules the line out: " 12 " is trimmed to "12" and
  // accepted, "12 3" is not.
  for (char c : first)
    if (c < '0' || c > '9') return {};
  return "extxyz";
}

namespace {

/// The length of the compression extension the name ends with, in either case (".gz", ".BZ2"); 0
/// for none.
std::size_t compressionExtensionLength(std::string_view path) {
  // The strict size comparison keeps a path that is nothing but the extension from being stripped
  // to an empty one.
  for (std::string_view extension : {".gz", ".bz2", ".xz", ".zst"})
    if (path.size() > extension.size() && lowercase(path.substr(path.size() - extension.size())) == extension)
      return extension.size();
  return 0;
}

}  // namespace

std::string withoutCompressionExtension(const std::string& path) {
  return path.substr(0, path.size() - compressionExtensionLength(path));
}

std::string lammpsFormatByName(const std::string& path) {
  const std::string_view name = basenameOf(path);
  const std::string ext = lowercase(extensionOf(name));
  // The extension is compared in lower case, the "data." prefix as written.
  if (ext == ".data" || ext == ".lmp" || name.starts_with("data.")) return "lammps-data";
  if (ext == ".lammpstrj" || ext == ".dump") return "lammps-dump-text";
  return {};
}

std::string nativeFormat(const std::string& path, const std::string& format) {
  // Tested before the caller's format, so naming a format does not send a compressed file to a
  // native reader.
  if (compressionExtensionLength(path) != 0) return {};
  if (!format.empty()) return isNativeFormat(format) ? format : std::string();
  const NameGuess byName = guessFormatByName(path);
  if (byName.decided) return byName.format;
  // Only regular files are read to guess: a FIFO would block and a pipe would be consumed.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) failOnFile("open", path, errno);
  if (!S_ISREG(info.st_mode)) return {};
  OpenedFile file = openForReading(path);
  file.readHead(peekBytes);
  // Catches compressed bytes under a name without a compression extension, before they are
  // searched for text signatures.
  if (isCompressedData(file.head)) return {};
  return guessFormatByContent(path, file.head);
}

}  // namespace tarvelo::core::detail
