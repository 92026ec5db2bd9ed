/*
 * Turns a structure into mmCIF text: a fixed header, a cell block when the cell has a volume, and
 * one row of 18 values per atom. Labels are checked first, because opening the file for writing
 * empties it. The text then gathers in one string that goes to the file in chunks, and write
 * errors are collected by the stream and tested once at the end.
 */
#include "tarvelo/pdbx/pdbx_writer.hpp"

#include "tarvelo/pdbx/cif_tokens.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace tarvelo::core {

namespace {

constexpr std::string_view header = "data_tarvelo\n#\n_entry.id   tarvelo\n#\n";
// The order of these names is the order in which the row loop appends its values, so a column
// added or moved here needs the same change there.
constexpr std::string_view loopHeader =
    "loop_\n"
    "_atom_site.group_PDB\n"
    "_atom_site.id\n"
    "_atom_site.type_symbol\n"
    "_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n"
    "_atom_site.label_comp_id\n"
    "_atom_site.label_asym_id\n"
    "_atom_site.label_seq_id\n"
    "_atom_site.Cartn_x\n"
    "_atom_site.Cartn_y\n"
    "_atom_site.Cartn_z\n"
    "_atom_site.occupancy\n"
    "_atom_site.B_iso_or_equiv\n"
    "_atom_site.auth_seq_id\n"
    "_atom_site.auth_comp_id\n"
    "_atom_site.auth_asym_id\n"
    "_atom_site.auth_atom_id\n"
    "_atom_site.pdbx_PDB_model_num\n";
// A threshold, not a limit: the text passes it by part of a row before it is flushed, which the
// extra 4096 reserved bytes leave room for.
constexpr std::size_t flushSize = 1 << 16;

// Closes the file when an exception leaves the function; the normal path releases the pointer and
// closes it itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

double angleDegrees(const Vec3& u, const Vec3& v) {
  const double lengths = norm(u) * norm(v);
  if (lengths < 1e-12) return 90.0;
  // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN.
  const double cosine = std::clamp(dot(u, v) / lengths, -1.0, 1.0);
  return std::acos(cosine) * 180.0 / 3.141592653589793;
}

// Six significant digits in general notation, as printf's %g writes them in the C locale.
void appendGeneral(std::string& out, std::string_view label, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  out.append(label).append(buffer, result.ptr).push_back('\n');
}

void appendFixed3(std::string& out, double value) {
  // With sign, point and three decimals the longest text has 314 characters.
  char buffer[512];  // enough for the 309 integer digits of the largest double
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  out.append(buffer, result.ptr);
}

void appendInt(std::string& out, long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The default branch also takes Impossible, which checkLabels has already refused for the
// structure's own labels.
void appendText(std::string& out, std::string_view text) {
  switch (cifQuotingFor(text)) {
    case CifQuoting::SingleQuotes: out.append("'").append(text).append("'"); break;
    case CifQuoting::DoubleQuotes: out.append("\"").append(text).append("\""); break;
    default: out.append(text);
  }
}

// Labels that no quoting keeps in one token are refused before the file is touched.
void checkLabels(const Structure& structure, const std::string& path) {
  for (std::size_t i = 0; i < structure.atomLabels.size(); ++i) {
    const ResidueInfo& label = structure.atomLabels[i];
    const std::pair<const char*, const std::string*> texts[] = {
        {"chain id", &label.chainId},
        {"residue name", &label.residueName},
        {"atom name", &label.atomName},
    };
    for (const auto& [what, text] : texts) {
      const std::string reason = cifUnwritableReason(*text);
      if (!reason.empty())
        detail::fail(detail::fileFailure("write", path) + " The " + what + " of atom " +
                     std::to_string(i + 1) + " cannot be written as one token: " + reason + ".");
    }
  }
}

}  // namespace

void writePdbxFile(const Structure& structure, const std::string& path) {
  checkLabels(structure, path);
  // Binary mode keeps each line end a single line feed on every platform.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) detail::fail(detail::fileFailure("write", path));

  std::string out;
  out.reserve(flushSize + 4096);
  // A failed fwrite sets the stream's error flag, which stays set until the test at the end.
  const auto flush = [&] {
    std::fwrite(out.data(), 1, out.size(), file.get());
    out.clear();
  };

  out.append(header);
  const Cell& cell = structure.cell;
  if (cell.hasVolume()) {
    appendGeneral(out, "_cell.length_a    ", norm(cell.a));
    appendGeneral(out, "_cell.length_b    ", norm(cell.b));
    appendGeneral(out, "_cell.length_c    ", norm(cell.c));
    // Each angle lies between the two vectors its name leaves out: alpha between b and c.
    appendGeneral(out, "_cell.angle_alpha ", angleDegrees(cell.b, cell.c));
    appendGeneral(out, "_cell.angle_beta  ", angleDegrees(cell.a, cell.c));
    appendGeneral(out, "_cell.angle_gamma ", angleDegrees(cell.a, cell.b));
    out.append("#\n");
  }
  out.append(loopHeader);

  for (std::size_t i = 0; i < structure.atoms.size(); ++i) {
    const Atom& atom = structure.atoms[i];
    const ResidueInfo& label = structure.atomLabel(i);
    const long long serial = static_cast<long long>(i) + 1;
    const std::string_view symbol = elementOf(atom.atomicNumber).symbol;
    const std::string_view atomName = label.atomName.empty() ? symbol : label.atomName;
    const std::string_view residueName = label.residueName.empty() ? symbol : label.residueName;
    // The literal is wrapped so that both branches give a view; a bare "A" would make the result a
    // temporary std::string and leave the view dangling.
    const std::string_view chain = label.chainId.empty() ? std::string_view("A") : label.chainId;
    // A sequence number of 0 counts as missing, so atom 7 then gets 7.
    const long long sequence = label.residueSeq != 0 ? label.residueSeq : serial;

    // The test uses the label's own residue name, not the filled-in one, so an atom without a
    // residue name becomes HETATM.
    out.append(label.residueName.empty() ? "HETATM " : "ATOM ");
    appendInt(out, serial);
    out.push_back(' ');
    out.append(symbol).push_back(' ');
    appendText(out, atomName);
    out.append(" . ");
    appendText(out, residueName);
    out.push_back(' ');
    appendText(out, chain);
    out.push_back(' ');
    appendInt(out, sequence);
    out.push_back(' ');
    appendFixed3(out, atom.position.x);
    out.push_back(' ');
    appendFixed3(out, atom.position.y);
    out.push_back(' ');
    appendFixed3(out, atom.position.z);
    // From here the label values are repeated in the auth columns, which the reader prefers.
    out.append(" 1.00 0.00 ");
    appendInt(out, sequence);
    out.push_back(' ');
    appendText(out, residueName);
    out.push_back(' ');
    appendText(out, chain);
    out.push_back(' ');
    appendText(out, atomName);
    out.append(" 1\n");
    if (out.size() >= flushSize) flush();
  }
  out.append("#\n");
  flush();

  // The flush brings out errors of bytes still buffered, ferror those of earlier chunks.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0)
    throw std::runtime_error("Failed while writing '" + path + "'.");
  // Closing can fail too, so its result is tested; release comes first to keep the deleter from
  // closing the file a second time.
  if (std::fclose(file.release()) != 0) throw std::runtime_error("Failed while writing '" + path + "'.");
}

}  // namespace tarvelo::core
