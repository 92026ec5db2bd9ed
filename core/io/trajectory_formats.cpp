/*
 * Holds one constant table that ties each native format's description to the functions that read
 * it or recognise it by its first bytes. Lookups by name go through one linear search of that
 * table and then pick out the field the caller wants, while lookups by extension and the list of
 * titles walk a parallel array of the bare descriptions. Everything is built at compile time and
 * never changes, so the pointers and the span handed out stay valid for the whole run.
 */
#include "tarvelo/io/trajectory_formats.hpp"

#include "tarvelo/io/detail/binary_readers.hpp"
#include "tarvelo/io/detail/dcd_reader.hpp"
#include "tarvelo/io/detail/format_guess.hpp"
#include "tarvelo/io/detail/gromacs_reader.hpp"
#include "tarvelo/io/detail/lammps_data_reader.hpp"
#include "tarvelo/io/detail/lammps_dump_reader.hpp"
#include "tarvelo/io/detail/trajectory_formats.hpp"
#include "tarvelo/io/detail/trr_reader.hpp"
#include "tarvelo/io/detail/vasp_readers.hpp"
#include "tarvelo/io/detail/xtc_reader.hpp"
#include "tarvelo/io/detail/xyz_readers.hpp"

#include <cstddef>

namespace tarvelo::core {
namespace {

constexpr double nanometre = 10.0;  // Å

// Gives a reader that takes no ReadOptions the signature the table's text column needs. The reader
// is a template argument, so each instance is a plain function that can be stored as a pointer.
template <std::unique_ptr<FrameSource> (*Read)(std::unique_ptr<detail::LineReader>)>
std::unique_ptr<FrameSource> withoutOptions(std::unique_ptr<detail::LineReader> lines, const ReadOptions&) {
  return Read(std::move(lines));
}

/// A format and its reader.
struct Entry {
  TrajectoryFormat format;
  // Set for text formats only; a binary row has to put nullptr here, as the rows are filled by
  // position.
  detail::TextReader text = nullptr;
  // Null for text formats, and also for NetCDF, which is binary but is not read through a
  // BinaryInput.
  detail::BinaryReader binary = nullptr;
  detail::ContentTest content = nullptr;  ///< tells a binary format by its first bytes
};

//                name                title                 article extensions
constexpr Entry table[] = {
    {{"extxyz", "extended XYZ", "an", {".xyz", ".extxyz"}, false, true, true, true, true},
     withoutOptions<detail::extxyzFrames>},
    {{"xyz", "XYZ", "an", {}, false, true, true, false, false}, withoutOptions<detail::xyzFrames>},
    {{"lammps-dump-text", "LAMMPS text dump", "a", {".lammpstrj", ".dump"}, false, true, true, true, true},
     detail::lammpsDumpFrames},
    {{"lammps-data", "LAMMPS data file", "a", {".data", ".lmp"}, false, false, true, false, true},
     detail::lammpsDataFrames},
    {{"vasp", "VASP POSCAR", "a", {".poscar"}, false, false, true, false, true}, withoutOptions<detail::vaspFrames>},
    {{"vasp-xdatcar", "VASP XDATCAR", "a", {}, false, true, true, false, true}, withoutOptions<detail::xdatcarFrames>},
    {{"gromacs", "GROMACS .gro", "a", {".gro"}, false, true, true, false, true, nanometre},
     withoutOptions<detail::gromacsFrames>},
    {{"dcd", "DCD", "a", {".dcd"}, true, true, true, true, true}, nullptr, detail::dcdFrames, detail::isDcdStart},
    {{"xtc", "XTC", "an", {".xtc"}, true, true, true, true, true, nanometre},
     nullptr,
     detail::xtcFrames,
     detail::isXtcStart},
    {{"trr", "TRR", "a", {".trr"}, true, true, true, true, true, nanometre},
     nullptr,
     detail::trrFrames,
     detail::isTrrStart},
    // libnetcdf opens the file itself and reads it at any offset: no pipes, no BinaryInput.
    {{"netcdf", "NetCDF", "a", {".nc", ".ncdf", ".netcdf"}, true, true, false, true, true},
     nullptr,
     nullptr,
     detail::isNetcdfStart},
};

constexpr std::size_t formatCount = sizeof table / sizeof table[0];

// The descriptions alone, side by side, so that they can be handed out as a span. They keep the
// table's order: entry k here describes row k there.
constexpr std::array<TrajectoryFormat, formatCount> formats = [] {
  std::array<TrajectoryFormat, formatCount> all{};
  for (std::size_t k = 0; k < formatCount; ++k) all[k] = table[k].format;
  return all;
}();

// The match is exact and case-sensitive; an unknown or empty name gives null.
const Entry* entryNamed(std::string_view name) {
  // ASE's name of the NetCDF trajectory format is taken for the own reader's.
  if (name == "netcdftrajectory") name = "netcdf";
  for (const Entry& entry : table)
    if (entry.format.name == name) return &entry;
  return nullptr;
}

bool endsWithInAnyCase(std::string_view text, std::string_view end) {
  // Unused extension slots are empty and would otherwise match every name.
  if (end.empty() || text.size() < end.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t k = 0; k < end.size(); ++k) {
    // Only `text` is lowered, and only its ASCII letters, so `end` must already be lower case:
    // "RUN.XTC" is cut to ".XTC" and matches ".xtc".
    const char c = text[k] >= 'A' && text[k] <= 'Z' ? static_cast<char>(text[k] - 'A' + 'a') : text[k];
    if (c != end[k]) return false;
  }
  return true;
}

}  // namespace

std::span<const TrajectoryFormat> trajectoryFormats() { return formats; }

const TrajectoryFormat* trajectoryFormatNamed(std::string_view name) {
  const Entry* entry = entryNamed(name);
  // The row's offset in the table is also its index in `formats`.
  return entry ? &formats[static_cast<std::size_t>(entry - table)] : nullptr;
}

std::string binaryFormatTitles(std::string_view conjunction) {
  std::string list;
  // Binary titles still to come after the current one. With four of them it falls to 3, 2, 1 and
  // 0: a comma follows the first two, the conjunction the third, and nothing the last.
  std::size_t left = 0;
  for (const TrajectoryFormat& format : formats) left += format.binary ? 1 : 0;
  for (const TrajectoryFormat& format : formats) {
    if (!format.binary) continue;
    --left;
    list += format.title;
    if (left > 1 || (left == 1 && conjunction.empty())) list += ", ";
    else if (left == 1) list += conjunction;
  }
  return list;
}

detail::TextReader detail::textReaderOf(std::string_view name) {
  const Entry* entry = entryNamed(name);
  return entry ? entry->text : nullptr;
}

detail::ContentTest detail::contentTestOf(std::string_view name) {
  const Entry* entry = entryNamed(name);
  return entry ? entry->content : nullptr;
}

// Null does not mean the name is unknown: NetCDF gives null too, so the caller has to open it
// another way.
detail::BinaryReader detail::binaryReaderOf(std::string_view name) {
  const Entry* entry = entryNamed(name);
  return entry ? entry->binary : nullptr;
}

// An unknown name gives 1.0, which leaves lengths unscaled.
double detail::angstromsPerLengthOf(std::string_view name) {
  const Entry* entry = entryNamed(name);
  return entry ? entry->format.angstromsPerLength : 1.0;
}

// Only the end of the name counts, so "run.xtc.gz" gives null unless the caller first takes off
// the compression's extension.
const TrajectoryFormat* detail::binaryFormatOfExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const TrajectoryFormat& format : formats)
    if (format.binary)
      for (std::string_view extension : format.extensions)
        if (endsWithInAnyCase(name, extension)) return &format;
  return nullptr;
}

std::string lammpsFormatOfName(const std::string& path) { return detail::lammpsFormatByName(path); }

}  // namespace tarvelo::core
