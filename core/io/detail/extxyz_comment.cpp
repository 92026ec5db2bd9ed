/*
 * Turns the comment line of an extended-XYZ frame into its lattice, periodicity, columns and time.
 * splitPairs() cuts the line into key and value texts, and parseExtxyzComment() walks them,
 * checking values as it goes and keeping the last Lattice, pbc and Properties. Those three are
 * converted only after the loop, so the order of keys on the line does not matter. numbersOf()
 * settles throughout whether a value counts as numeric, and the LineReader serves error reports
 * and the limit on columns.
 */
#include "tarvelo/io/detail/extxyz_comment.hpp"

#include "tarvelo/io/detail/read_error.hpp"
#include "tarvelo/io/detail/text_fields.hpp"

#include <algorithm>
#include <cstdint>

namespace tarvelo::core::detail {

namespace {

struct KeyValue {
  std::string key;
  std::string value;
};

// ASE's character-by-character split into key=value pairs: quotes and brackets delimit values,
// a backslash escapes, a key without value means "T".
std::vector<KeyValue> splitPairs(std::string_view text, const LineReader& lines) {
  // Each inner vector holds one pair's pieces between '=' signs, the key first. Starting with one
  // empty piece keeps back() valid. The text "a=1 b" becomes {a, 1} and {b}, which leave as a=1
  // and b=T.
  std::vector<std::vector<std::string>> pairs(1, std::vector<std::string>(1));
  char closing = 0;
  bool escaped = false;
  for (char c : strip(text)) {
    if (escaped) {
      // Tested before the closing delimiter, so an escaped quote inside quotes stays part of the
      // value.
      pairs.back().back().push_back(c);
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (closing != 0) {
      // Blanks and '=' are plain text in here. Delimiters do not nest: in "[[1 2]]" the first ']'
      // closes and the second is kept, giving "[1 2]".
      if (c == closing)
        closing = 0;
      else
        pairs.back().back().push_back(c);
    } else if (c == '\'' || c == '"' || c == '{' || c == '[') {
      closing = c == '{' ? '}' : c == '[' ? ']' : c;
    } else if (isPythonSpace(c)) {
      // Skips runs of blanks and also blanks after '=', so "a= 1" still gives a the value 1.
      if (pairs.back().back().empty()) continue;
      pairs.emplace_back(1);
    } else if (c == '=') {
      // A blank before '=' has already opened an empty pair. Dropping it returns to the key, so "a
      // = 1" reads like "a=1"; if no pair is left, there was no key at all.
      if (pairs.back().size() == 1 && pairs.back().front().empty()) {
        pairs.pop_back();
        if (pairs.empty()) unsupportedAt(lines, "a comment line starting with '='");
      }
      pairs.back().emplace_back();
    } else {
      pairs.back().back().push_back(c);
    }
  }
  std::vector<KeyValue> out;
  for (const auto& pair : pairs) {
    if (pair.size() == 1) {
      out.push_back({pair[0], "T"});
    } else {
      std::string value = pair[1];
      // Only the first '=' separates key from value: "x=1=2" gives x the value "1=2".
      for (std::size_t i = 2; i < pair.size(); ++i) value += "=" + pair[i];
      out.push_back({pair[0], value});
    }
  }
  return out;
}

std::string lowercase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The value's fields as ASE splits them for numbers and logicals: runs of non-space, non-comma.
std::vector<std::string_view> valueFields(std::string_view value) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (isPythonSpace(value[i]) || value[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < value.size() && !isPythonSpace(value[i]) && value[i] != ',') ++i;
    if (i > start) fields.push_back(value.substr(start, i - start));
  }
  return fields;
}

// ASE's conversion order: all integers, else all reals, else the text.
bool numbersOf(std::string_view value, std::vector<double>& numbers) {
  // On false, numbers keeps the fields converted so far ("1 x" leaves 1), so callers must test the
  // result before using it. A value without fields returns true with no numbers.
  numbers.clear();
  for (std::string_view field : valueFields(value)) {
    std::int64_t integer = 0;
    double real = 0.0;
    if (parseInt(field, integer))
      numbers.push_back(static_cast<double>(integer));
    else if (parseFloat(field, real))
      numbers.push_back(real);
    else
      return false;
  }
  return true;
}

std::array<bool, 3> pbcOf(std::string_view value, const LineReader& lines) {
  std::vector<double> numbers;
  std::vector<bool> flags;
  if (numbersOf(value, numbers)) {
    for (double x : numbers) flags.push_back(x != 0.0);
  } else {
    for (std::string_view field : valueFields(value)) {
      if (field != "T" && field != "F") unsupportedAt(lines, "a pbc value other than T and F");
      flags.push_back(field == "T");
    }
  }
  // A single flag stands for all three directions: "T" gives true, true, true.
  if (flags.size() == 1) return {flags[0], flags[0], flags[0]};
  if (flags.size() != 3) unsupportedAt(lines, "a pbc value of " + std::to_string(flags.size()) + " flags");
  return {flags[0], flags[1], flags[2]};
}

std::vector<ExtxyzProperty> propertiesOf(std::string_view value, const LineReader& lines, bool withAtoms) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = value.find(':', start);
    parts.push_back(
        value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  std::vector<ExtxyzProperty> properties;
  // Each column takes a field and a separator on every atom line: more columns than the longest
  // line could hold (or the rest of the file, when atom lines follow) are no atom data, and ASE
  // would build them all.
  const std::uint64_t room =
      std::min(withAtoms ? lines.bytesLeft() : LineReader::longestLine, LineReader::longestLine) / 2 + 1;
  std::uint64_t totalColumns = 0;
  // Parts are taken in threes: "species:S:1:pos:R:3" has six, read at i = 0 and i = 3. One or two
  // parts left over at the end are ignored.
  for (std::size_t i = 0; i + 2 < parts.size(); i += 3) {
    std::int64_t columns = 0;
    if (!parseInt(parts[i + 2], columns))
      failAt(lines, "expected a column count in Properties, found " + quoted(parts[i + 2]));
    const std::string_view type = parts[i + 1];
    if (type != "R" && type != "I" && type != "S" && type != "L")
      failAt(lines, "expected a property type R, I, S or L in Properties, found " + quoted(type));
    // Both at most 2^63 - 1: the sum cannot wrap before it is refused.
    if (columns > 0) totalColumns += static_cast<std::uint64_t>(columns);
    // Checked inside the loop, before the property is stored, so an oversized declaration stops
    // early. With 100 bytes left and atom lines to follow, room is 100 / 2 + 1 = 51 columns.
    if (totalColumns > room)
      failAt(lines, "the properties declare " + std::to_string(totalColumns) +
                        " columns, more than a line of the file can hold");
    // Zero and negative counts added nothing to the total and are refused here.
    if (columns < 1 || columns > 1000)
      unsupportedAt(lines, "a property of " + std::to_string(columns) + " columns");
    for (const auto& known : properties)
      if (known.name == parts[i]) unsupportedAt(lines, "a repeated property name");
    properties.push_back({std::string(parts[i]), type[0], static_cast<int>(columns)});
  }
  return properties;
}

}  // namespace

ExtxyzComment parseExtxyzComment(std::string_view line, const LineReader& lines, std::int64_t atomCount) {
  ExtxyzComment comment;
  line = strip(line);
  std::optional<std::string> lattice;
  std::optional<std::string> pbc;
  std::optional<std::string> properties;
  if (!line.empty()) {
    std::vector<double> numbers;
    for (auto& [key, value] : splitPairs(line, lines)) {
      // Skipped in any letter case and before the checks below, so its value is never examined;
      // the other keys must match exactly.
      if (lowercase(key) == "uid") continue;
      const bool numeric = numbersOf(value, numbers);
      if (key == "Lattice" || key == "virial" || key == "stress") {
        // Guarantees the nine numbers that the lattice conversion after the loop reads without
        // testing again. virial and stress are checked but not kept.
        if (!numeric || numbers.size() != 9)
          failAt(lines, "expected 9 numbers in " + key + ", found " + quoted(value));
      } else if (!numeric && value.rfind("_JSON ", 0) == 0) {
        unsupportedAt(lines, "a JSON value in the comment line");
      }
      if (key == "Lattice") lattice = value;
      if (key == "pbc") pbc = value;
      if (key == "Properties") properties = value;
      if ((key == "time" || key == "Time") && numeric && numbers.size() == 1) comment.time = numbers[0];
    }
  }
  std::vector<double> numbers;
  if (lattice) {
    numbersOf(*lattice, numbers);
    std::array<double, 9> rows{};
    for (int i = 0; i < 9; ++i) rows[i] = numbers[i];
    comment.lattice = rows;
    // A lattice alone makes the frame periodic in all directions; an explicit pbc then replaces
    // this, so it must be applied afterwards.
    comment.pbc = std::array<bool, 3>{true, true, true};
  }
  if (pbc) comment.pbc = pbcOf(*pbc, lines);
  if (properties) {
    // A bare Properties key arrives as "T" and is refused here, as is a value without fields,
    // which numbersOf() accepts.
    if (numbersOf(*properties, numbers) || *properties == "T" || *properties == "F")
      unsupportedAt(lines, "a Properties value that is not text");
    comment.properties = propertiesOf(*properties, lines, atomCount > 0);
  } else {
    comment.properties = {{"species", 'S', 1}, {"pos", 'R', 3}};
  }
  return comment;
}

}  // namespace tarvelo::core::detail
