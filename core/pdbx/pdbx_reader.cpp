#include "tarvelo/pdbx/pdbx_reader.hpp"

#include "tarvelo/pdbx/cif_tokens.hpp"
#include "tarvelo/structure/detail/fail.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvelo::core {

namespace {

constexpr double degreesToRadians = 0.017453292519943295;
constexpr std::string_view atomSitePrefix = "_atom_site.";

// Positions of the columns the reader uses; -1 = no such column.
struct AtomSiteColumns {
  int modelNumber = -1;
  int altId = -1;
  int typeSymbol = -1;
  int x = -1;
  int y = -1;
  int z = -1;
  int authAsym = -1;
  int labelAsym = -1;
  int authComp = -1;
  int labelComp = -1;
  int authSeq = -1;
  int labelSeq = -1;
  int authAtom = -1;
  int labelAtom = -1;
};

struct CellParameters {
  double a = 0.0;  ///< Å
  double b = 0.0;
  double c = 0.0;
  double alpha = 90.0;  ///< degrees
  double beta = 90.0;
  double gamma = 90.0;
  /// _atom_sites.fract_transf_matrix[i][j]: Cartesian to fractional coordinates.
  std::array<std::array<double, 3>, 3> fract{};
  int fractItems = 0;  ///< bit 3i+j set for each item read
};

using Matrix3 = std::array<std::array<double, 3>, 3>;

/// The inverse of `m`; empty when it has none.
std::optional<Matrix3> inverse(const Matrix3& m) {
  const auto minor = [&](std::size_t r, std::size_t c) {
    const std::size_t r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
    return m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
  };
  const double det = m[0][0] * minor(0, 0) + m[0][1] * minor(0, 1) + m[0][2] * minor(0, 2);
  if (!std::isfinite(det) || std::abs(det) < 1e-30) return std::nullopt;
  Matrix3 result{};
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      result[i][j] = minor(j, i) / det;
      if (!std::isfinite(result[i][j])) return std::nullopt;
    }
  return result;
}

int columnPosition(const CifColumnTable& columns, const char* name) {
  const auto found = columns.find(name);
  return found == columns.end() ? -1 : found->second;
}

AtomSiteColumns resolveColumns(const CifColumnTable& columns) {
  AtomSiteColumns result;
  result.modelNumber = columnPosition(columns, "pdbx_PDB_model_num");
  result.altId = columnPosition(columns, "label_alt_id");
  result.typeSymbol = columnPosition(columns, "type_symbol");
  result.x = columnPosition(columns, "Cartn_x");
  result.y = columnPosition(columns, "Cartn_y");
  result.z = columnPosition(columns, "Cartn_z");
  result.authAsym = columnPosition(columns, "auth_asym_id");
  result.labelAsym = columnPosition(columns, "label_asym_id");
  result.authComp = columnPosition(columns, "auth_comp_id");
  result.labelComp = columnPosition(columns, "label_comp_id");
  result.authSeq = columnPosition(columns, "auth_seq_id");
  result.labelSeq = columnPosition(columns, "label_seq_id");
  result.authAtom = columnPosition(columns, "auth_atom_id");
  result.labelAtom = columnPosition(columns, "label_atom_id");
  return result;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The element lookup allocates, so symbols of one or two characters are remembered in a
// small direct-mapped cache.
class SymbolCache {
 public:
  std::int32_t atomicNumber(std::string_view symbol) {
    if (symbol.empty() || symbol.size() > 2) return atomicNumberOf(symbol);
    const char first = symbol[0];
    const char second = symbol.size() == 2 ? symbol[1] : '\0';
    const auto length = static_cast<std::uint8_t>(symbol.size());
    Slot& slot =
        slots_[(static_cast<unsigned char>(first) * 31u + static_cast<unsigned char>(second) + length) %
               slots_.size()];
    if (slot.length != length || slot.first != first || slot.second != second)
      slot = {first, second, length, static_cast<std::int16_t>(atomicNumberOf(symbol))};
    return slot.atomicNumber;
  }

 private:
  struct Slot {
    char first = 0;
    char second = 0;
    std::uint8_t length = 0;  ///< 0 = empty slot
    std::int16_t atomicNumber = 0;
  };
  std::array<Slot, 256> slots_{};
};

// One pass over the lines of a file; all state lives for one read.
class PdbxScanner {
 public:
  explicit PdbxScanner(const std::string& path) : path_(path) {}
  /// The number of bytes still to come, when the source knows it, lets the atom lists be
  /// sized once instead of growing by copies.
  void expectBytes(std::uint64_t bytes) { expectedBytes_ = bytes; }
  void scanLine(std::string_view rawLine);
  Structure finish(const std::string& path);
  std::size_t unknownElementRows() const { return unknownElementRows_; }
  std::size_t modelsLeftOut() const { return leftOutModels_.size(); }
  /// True when the file ended in the middle of an atom row.
  bool endsInsideRow() const { return !pending_.empty() || (inTextField_ && textIsValue_); }

 private:
  void readCellItem(std::string_view line);
  void addValues(const std::vector<std::string_view>& values);
  void processRow(const std::vector<std::string_view>& row);
  double coordinate(int position, const char* name) const;
  void reserveForExpectedRows();
  std::string_view token(int position) const {
    return position >= 0 && static_cast<std::size_t>(position) < row_->size()
               ? (*row_)[static_cast<std::size_t>(position)]
               : std::string_view();
  }
  std::string_view firstNonNull(int preferred, int other) const {
    const std::string_view value = token(preferred);
    return isCifNull(value) ? token(other) : value;
  }

  const std::string& path_;
  CifColumnTable columns_;
  AtomSiteColumns positions_;
  std::size_t columnLines_ = 0;  // column lines seen, registered twice or not
  bool inLoop_ = false;
  bool inTextField_ = false;
  bool textIsValue_ = false;          // the open text field is a value of the atom loop
  std::string textValue_;             // what it holds so far
  std::vector<std::string> pending_;  // values of a row that spans lines
  std::vector<std::string_view> pendingRow_;
  const std::vector<std::string_view>* row_ = nullptr;  // the row being processed
  std::uint64_t lineNumber_ = 0;
  CellParameters cell_;
  Structure structure_;
  std::vector<ResidueInfo> labels_;
  std::vector<std::string_view> tokens_;
  SymbolCache symbols_;
  std::uint64_t expectedBytes_ = 0;    // 0 = unknown
  std::uint64_t scannedBytes_ = 0;     // through the end of the current line
  std::uint64_t firstAtomOffset_ = 0;  // where the line of the first accepted atom began
  std::size_t unknownElementRows_ = 0;
  std::set<int> leftOutModels_;  ///< numbers of the models after the first
  int lastLeftOut_ = 1;          ///< the model of the last row left out, to insert each once
};

// Estimates the rows to come from the bytes per accepted row so far; capped by the shortest
// possible row, so that a bad estimate only reserves address space that stays untouched.
void PdbxScanner::reserveForExpectedRows() {
  constexpr std::size_t sampleRows = 4096;
  if (expectedBytes_ <= scannedBytes_ || structure_.atoms.size() != sampleRows) return;
  const double bytesPerRow = static_cast<double>(scannedBytes_ - firstAtomOffset_) / sampleRows;
  const double remaining = static_cast<double>(expectedBytes_ - scannedBytes_);
  const double shortestRow = 2.0 * static_cast<double>(columnLines_);
  const double rows = std::min(remaining / bytesPerRow * 1.02 + 64.0, remaining / shortestRow);
  if (!(rows > 0.0) || rows > 1e9) return;
  const std::size_t capacity = sampleRows + static_cast<std::size_t>(rows);
  try {
    structure_.atoms.reserve(capacity);
    labels_.reserve(capacity);
  } catch (const std::bad_alloc&) {
    // Only a hint: the lists grow as usual.
  }
}

// A comment runs from a "#" that begins a token (not inside quotes) to the end of the line.
void dropComment(std::string_view line, std::vector<std::string_view>& tokens) {
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string_view token = tokens[k];
    const bool quoted = token.data() > line.data() && (token.data()[-1] == '\'' || token.data()[-1] == '"');
    if (!quoted && !token.empty() && token.front() == '#') {
      tokens.resize(k);
      return;
    }
  }
}

void PdbxScanner::scanLine(std::string_view rawLine) {
  scannedBytes_ += rawLine.size() + 1;
  ++lineNumber_;
  // A text field runs from a line beginning with ";" to the next such line; what it holds is
  // text, never items or rows. In the atom loop it is one value of a row, as CIF has it.
  const bool textFieldMark = !rawLine.empty() && rawLine.front() == ';';
  if (inTextField_ || textFieldMark) {
    if (!inTextField_) {
      inTextField_ = true;
      textIsValue_ = inLoop_;
      if (textIsValue_) textValue_.assign(rawLine.substr(1));
      return;
    }
    if (!textFieldMark) {
      if (textIsValue_) textValue_.append("\n").append(rawLine);
      return;
    }
    inTextField_ = false;
    if (!textIsValue_) return;
    textIsValue_ = false;
    // The field is a value; the rest of its closing line may hold more.
    const std::string value = std::move(textValue_);
    textValue_.clear();
    tokens_.assign(1, value);
    addValues(tokens_);
    const std::string_view rest = trimCifLine(rawLine.substr(1));
    tokenizeCifLine(rest, tokens_);
    dropComment(rest, tokens_);
    addValues(tokens_);
    return;
  }
  const std::string_view line = trimCifLine(rawLine);
  if (line.empty() || line.front() == '#') {
    // Inside a row, blank lines and comments are only white space.
    if (inLoop_ && !columns_.empty() && !structure_.atoms.empty() && pending_.empty()) inLoop_ = false;
    return;
  }
  if (!pending_.empty() && (line.front() == '_' || startsWith(line, "loop_") || startsWith(line, "data_")))
    detail::fail(detail::fileFailure("read", path_) + " The atom loop ends inside an atom row at line " +
                 std::to_string(lineNumber_) + ".");
  if (!inLoop_) readCellItem(line);
  if (startsWith(line, atomSitePrefix)) {
    const auto position =
        static_cast<int>(std::min<std::size_t>(columnLines_, std::numeric_limits<int>::max()));
    columns_.insert_or_assign(std::string(line.substr(atomSitePrefix.size())), position);
    positions_ = resolveColumns(columns_);
    ++columnLines_;
    inLoop_ = true;
    return;
  }
  if (!inLoop_) return;
  if (line.front() == '_' || startsWith(line, "loop_") || startsWith(line, "data_")) {
    inLoop_ = false;
    return;
  }
  tokenizeCifLine(line, tokens_);
  dropComment(line, tokens_);
  const std::size_t atomsBefore = structure_.atoms.size();
  addValues(tokens_);
  if (atomsBefore == 0 && !structure_.atoms.empty()) firstAtomOffset_ = scannedBytes_ - rawLine.size() - 1;
  reserveForExpectedRows();
}

// A row is the next columnLines_ values, on one line or spread over several.
void PdbxScanner::addValues(const std::vector<std::string_view>& values) {
  if (pending_.empty() && values.size() == columnLines_) {
    processRow(values);
    return;
  }
  for (const std::string_view value : values) {
    pending_.emplace_back(value);
    if (pending_.size() < columnLines_) continue;
    pendingRow_.assign(pending_.begin(), pending_.end());
    processRow(pendingRow_);
    pending_.clear();
  }
}

void PdbxScanner::readCellItem(std::string_view line) {
  // Only a first token that begins with "_" or a quote can name a cell item.
  const std::size_t start = line.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string_view::npos) return;
  if (const char c = line[start]; c != '_' && c != '\'' && c != '"') return;
  tokenizeCifLine(line, tokens_);
  if (tokens_.empty()) return;
  const std::string_view name = tokens_.front();
  const std::string_view value = tokens_.back();
  if (name == "_cell.length_a")
    cell_.a = parseCifDouble(value, 0.0);
  else if (name == "_cell.length_b")
    cell_.b = parseCifDouble(value, 0.0);
  else if (name == "_cell.length_c")
    cell_.c = parseCifDouble(value, 0.0);
  else if (name == "_cell.angle_alpha")
    cell_.alpha = parseCifDouble(value, 90.0);
  else if (name == "_cell.angle_beta")
    cell_.beta = parseCifDouble(value, 90.0);
  else if (name == "_cell.angle_gamma")
    cell_.gamma = parseCifDouble(value, 90.0);
  else if (constexpr std::string_view fract = "_atom_sites.fract_transf_matrix[";
           startsWith(name, fract) && name.size() == fract.size() + 5 && name[fract.size() + 1] == ']' &&
           name[fract.size() + 2] == '[' && name.back() == ']') {
    const int i = name[fract.size()] - '1', j = name[fract.size() + 3] - '1';
    double number = 0.0;
    if (i < 0 || i > 2 || j < 0 || j > 2 || !parseCifNumber(value, number) || !std::isfinite(number)) return;
    cell_.fract[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = number;
    cell_.fractItems |= 1 << (3 * i + j);
  }
}

// A coordinate column's value; a missing column reads as 0.
double PdbxScanner::coordinate(int position, const char* name) const {
  if (position < 0) return 0.0;
  const std::string_view text = token(position);
  double value = 0.0;
  if (!parseCifNumber(text, value))
    detail::fail(detail::fileFailure("read", path_) + " The atom site on line " +
                 std::to_string(lineNumber_) + " has " + detail::quotedExcerpt(text, 80) + " for " + name +
                 ", which is not a number.");
  return value;
}

void PdbxScanner::processRow(const std::vector<std::string_view>& row) {
  row_ = &row;
  if (const std::string_view model = token(positions_.modelNumber); !isCifNull(model)) {
    if (const int number = parseCifInt(model, 1); number != 1) {
      if (number != lastLeftOut_) leftOutModels_.insert(number);
      lastLeftOut_ = number;
      return;
    }
  }
  if (const std::string_view alt = token(positions_.altId); !isCifNull(alt) && alt != "A") return;
  // A loop without the column says nothing of elements: not a coordinate table to analyse.
  if (positions_.typeSymbol < 0) return;
  const std::string_view symbol = trimCifLine(token(positions_.typeSymbol));
  std::int32_t atomicNumber = symbols_.atomicNumber(symbol);
  if (atomicNumber <= 0) {
    if (symbol == "D" || symbol == "d") {
      atomicNumber = 1;
    } else {
      // Kept, so that the atoms analysed are the atoms of the file; said once after the read.
      atomicNumber = 0;
      ++unknownElementRows_;
    }
  }

  Atom atom;
  atom.atomicNumber = atomicNumber;
  atom.position = {coordinate(positions_.x, "Cartn_x"), coordinate(positions_.y, "Cartn_y"),
                   coordinate(positions_.z, "Cartn_z")};
  structure_.addAtom(atom);

  ResidueInfo& label = labels_.emplace_back();
  const auto text = [](std::string_view value) {
    return isCifNull(value) ? std::string() : std::string(value);
  };
  label.chainId = text(firstNonNull(positions_.authAsym, positions_.labelAsym));
  label.residueName = text(firstNonNull(positions_.authComp, positions_.labelComp));
  label.residueSeq = parseCifInt(firstNonNull(positions_.authSeq, positions_.labelSeq), 0);
  label.atomName = text(firstNonNull(positions_.authAtom, positions_.labelAtom));
}

Structure PdbxScanner::finish(const std::string& path) {
  if (structure_.atoms.empty())
    throw std::runtime_error("No atom sites found in '" + path +
                             "'. The file has no usable _atom_site loop — it may be a "
                             "header-only PDBx entry, or a small-molecule CIF.");
  // The room reserved from the file size may far exceed what was kept (later models, dropped
  // rows): give it back.
  const auto fit = [](auto& list) {
    if (list.capacity() - list.size() > list.size() / 16 + 64) list.shrink_to_fit();
  };
  fit(structure_.atoms);
  fit(labels_);
  Structure result = std::move(structure_);
  result.setAtomLabels(std::move(labels_));
  const CellParameters& p = cell_;
  if (p.a > 1.5 && p.b > 1.5 && p.c > 1.5) {
    const double cosAlpha = std::cos(p.alpha * degreesToRadians);
    const double cosBeta = std::cos(p.beta * degreesToRadians);
    const double cosGamma = std::cos(p.gamma * degreesToRadians);
    const double sinGamma = std::sin(p.gamma * degreesToRadians);
    const double cx = p.c * cosBeta;
    const double cy = p.c * (cosAlpha - cosBeta * cosGamma) / sinGamma;
    const double czSquared = p.c * p.c - cx * cx - cy * cy;
    result.cell.a = {p.a, 0.0, 0.0};
    result.cell.b = {p.b * cosGamma, p.b * sinGamma, 0.0};
    result.cell.c = {cx, cy, czSquared > 0.0 ? std::sqrt(czSquared) : 0.0};
    result.cell.pbc = {true, true, true};
    // The Cartesian coordinates lie in the frame the fractionalisation matrix defines. Files
    // mostly give the standard one, rounded: then the cell built from the parameters is the
    // exact one (as gemmi decides, within 5e-6).
    if (p.fractItems == 0777) {
      Vec3* lattice[3] = {&result.cell.a, &result.cell.b, &result.cell.c};
      Matrix3 orth{};  // columns: the lattice vectors
      for (std::size_t j = 0; j < 3; ++j) orth[0][j] = lattice[j]->x, orth[1][j] = lattice[j]->y, orth[2][j] = lattice[j]->z;
      const std::optional<Matrix3> standard = inverse(orth);
      bool same = standard.has_value();
      for (std::size_t i = 0; same && i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) same = same && std::abs((*standard)[i][j] - p.fract[i][j]) <= 5e-6;
      if (!same)
        if (const std::optional<Matrix3> given = inverse(p.fract))
          for (std::size_t j = 0; j < 3; ++j) *lattice[j] = {(*given)[0][j], (*given)[1][j], (*given)[2][j]};
    }
  }
  return result;
}

// Bytes from the read position to the end of a seekable stream; 0 when unknown, as for pipes
// and the files of /proc, which open and read but do not seek to their end.
std::uint64_t remainingBytes(std::istream& input, const std::string& path) {
  const std::istream::pos_type here = input.tellg();
  if (here == std::istream::pos_type(-1)) {
    input.clear();
    return 0;
  }
  input.seekg(0, std::ios::end);
  const std::istream::pos_type end = input.fail() ? std::istream::pos_type(-1) : input.tellg();
  input.clear();
  input.seekg(here);
  if (!input) detail::fail(detail::fileFailure("read", path));
  if (end == std::istream::pos_type(-1)) return 0;
  return end > here ? static_cast<std::uint64_t>(end - here) : 0;
}

}  // namespace

Structure readPdbxStream(std::istream& input, const std::string& path) {
  return readPdbxStreamCounting(input, path).structure;
}

std::string unknownElementNote(std::size_t unknownRows, const std::string& path) {
  if (unknownRows == 0) return {};
  return std::to_string(unknownRows) + (unknownRows == 1 ? " atom row" : " atom rows") + " of '" + path +
         "' name no element in _atom_site.type_symbol and " + (unknownRows == 1 ? "is" : "are") +
         " read as element 0 (X)";
}

std::string pdbxReadNote(const PdbxFile& file, const std::string& path) {
  std::string note = unknownElementNote(file.unknownElementRows, path);
  if (file.modelsLeftOut > 0)
    note += (note.empty() ? "" : "; ") + std::string("only the first model of '") + path + "' is read, and its " +
            std::to_string(file.modelsLeftOut) + (file.modelsLeftOut == 1 ? " other model is" : " other models are") +
            " left out";
  return note;
}

PdbxFile readPdbxStreamCounting(std::istream& input, const std::string& path) {
  PdbxScanner scanner(path);
  scanner.expectBytes(remainingBytes(input, path));

  // Lines are scanned in place in a buffer that grows only for a line longer than itself.
  std::vector<char> buffer(std::size_t{1} << 18);
  std::size_t begin = 0;  // start of the current line
  std::size_t end = 0;    // end of the valid bytes
  std::size_t scanFrom = 0;
  bool more = true;
  while (true) {
    const char* data = buffer.data();
    if (const void* found = std::memchr(data + scanFrom, '\n', end - scanFrom)) {
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      scanner.scanLine(std::string_view(data + begin, newline - begin));
      begin = scanFrom = newline + 1;
      continue;
    }
    if (!more) {
      if (begin < end) scanner.scanLine(std::string_view(data + begin, end - begin));
      break;
    }
    std::memmove(buffer.data(), data + begin, end - begin);
    end -= begin;
    scanFrom = end;
    begin = 0;
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);
    input.read(buffer.data() + end, static_cast<std::streamsize>(buffer.size() - end));
    end += static_cast<std::size_t>(input.gcount());
    more = static_cast<bool>(input);
  }
  if (input.bad()) detail::fail(detail::fileFailure("read", path));
  if (scanner.endsInsideRow())
    detail::fail(detail::fileFailure("read", path) + " The file ends inside an atom row.");
  PdbxFile file;
  file.structure = scanner.finish(path);
  file.unknownElementRows = scanner.unknownElementRows();
  file.modelsLeftOut = scanner.modelsLeftOut();
  return file;
}

Structure readPdbxFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) detail::fail(detail::fileFailure("open", path));
  std::ifstream input(path, std::ios::binary);
  if (!input) detail::fail(detail::fileFailure("open", path));
  return readPdbxStream(input, path);
}

}  // namespace tarvelo::core
