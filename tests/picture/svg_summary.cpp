/*
 * Reads an SVG picture back for tests. parseSvg has an external Python script flatten the XML into
 * lines of tab-separated fields, one element per line, and the other functions work on that flat
 * list or on the path data in it. The list keeps document order but no nesting, so group
 * membership is worked out from the order alone.
 */
#include "picture/svg_summary.hpp"

#include "run_command.hpp"
#include "temp_dir.hpp"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace tarvelo::test {

std::vector<SvgElement> parseSvg(const std::string& svg) {
  test::TempDir dir;
  const std::string path = dir.write("picture.svg", svg);
  // Single quotes keep a space in either path from splitting it into two shell arguments.
  const test::CommandResult result =
      test::runCommand("/usr/bin/python3 '" TARVELO_PICTURE_TEST_DIR "/svg_summary.py' '" + path + "'");
  if (result.status != 0) throw std::runtime_error("The SVG does not parse: " + result.output);
  std::vector<SvgElement> elements;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Empty fields are kept, so columns stay in place: "g\t\tbonds" gives "g", "" and "bonds".
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    // Pads a short line with empty strings and drops extra fields, so the six indices below always
    // exist.
    fields.resize(6);
    elements.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
  }
  return elements;
}

std::string textOf(const std::vector<SvgElement>& elements, const std::string& id) {
  for (const SvgElement& e : elements)
    if (e.id == id) return e.text;
  return {};
}

// Compares whole words in any order, so "bond" does not match "bonds"; empty `words` match every
// element.
bool hasClasses(const SvgElement& element, const std::string& words) {
  std::istringstream wanted(words);
  for (std::string word; wanted >> word;) {
    std::istringstream have(element.cls);
    bool found = false;
    for (std::string w; have >> w;) found = found || w == word;
    if (!found) return false;
  }
  return true;
}

std::size_t countSubpaths(const std::vector<SvgElement>& elements, const std::string& words) {
  std::size_t count = 0;
  for (const SvgElement& e : elements)
    if (e.tag == "path" && hasClasses(e, words))
      for (char c : e.d) count += c == 'M' ? 1 : 0;
  return count;
}

// A matching group stays open until the next "g" or the first element that is not a mark: g,
// circle, circle, path, circle counts 2.
std::size_t countMarks(const std::vector<SvgElement>& elements, const std::string& words) {
  std::size_t count = 0;
  bool inGroup = false;
  for (const SvgElement& e : elements) {
    const bool mark = e.tag == "circle" || e.tag == "rect" || e.tag == "polygon";
    if (e.tag == "g") {
      inGroup = hasClasses(e, words);
    } else if (!mark) {
      inGroup = false;
    } else if (inGroup) {
      ++count;
    }
  }
  return count;
}

std::vector<std::vector<std::pair<double, double>>> subpathPoints(const std::string& d) {
  std::vector<std::vector<std::pair<double, double>>> result;
  std::size_t i = 0;
  char command = 0;
  double x = 0, y = 0;
  auto number = [&]() {
    while (i < d.size() && (d[i] == ' ' || d[i] == ',')) ++i;
    const char* begin = d.c_str() + i;
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin) throw std::runtime_error("Bad path data near '" + d.substr(i, 20) + "'.");
    i += static_cast<std::size_t>(end - begin);
    return value;
  };
  while (i < d.size()) {
    const char c = d[i];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      // The command stays in force, so further numbers without a letter repeat it.
      command = c;
      ++i;
      if (c == 'z' || c == 'Z') continue;
    } else if (c == ' ') {
      ++i;
      continue;
    }
    switch (command) {
      case 'M':
        x = number(), y = number();
        result.push_back({{x, y}});
        // Further pairs after "M" are line ends, not new subpaths.
        command = 'L';
        break;
      case 'L': x = number(), y = number(), result.back().push_back({x, y}); break;
      // Offsets add up: "M 1 2 l 3 4 1 0" gives (1,2), (4,6), (5,6).
      case 'l': x += number(), y += number(), result.back().push_back({x, y}); break;
      case 'h': x += number(), result.back().push_back({x, y}); break;
      case 'v': y += number(), result.back().push_back({x, y}); break;
      default: throw std::runtime_error(std::string("Unexpected path command '") + command + "'.");
    }
  }
  return result;
}

}  // namespace tarvelo::test
