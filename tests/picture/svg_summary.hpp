#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarvelo::test {

/// One element of a parsed SVG file.
struct SvgElement {
  std::string tag;
  std::string id;
  std::string cls;
  std::string domain;  ///< data-domain attribute
  std::string d;       ///< path data
  std::string text;    ///< text content of text and tspan elements
};

/// The elements of the SVG text in document order, parsed by Python's XML parser (so a file that
/// is not well-formed fails the parse). Throws std::runtime_error with the parser's message.
std::vector<SvgElement> parseSvg(const std::string& svg);

/// Text of the element with that id; empty when there is none.
std::string textOf(const std::vector<SvgElement>& elements, const std::string& id);
/// Whether the class attribute holds every one of the space-separated words.
bool hasClasses(const SvgElement& element, const std::string& words);
/// Subpaths ("M" commands) of all path elements whose class holds the words.
std::size_t countSubpaths(const std::vector<SvgElement>& elements, const std::string& words);

/// Marks (circle, rect and polygon elements) in the groups whose class holds the words.
std::size_t countMarks(const std::vector<SvgElement>& elements, const std::string& words);

/// Absolute points of every subpath of the path data as this library writes it ("M x y" then
/// "l dx dy ..." or "L x y ...", "h0" dots, closing "z").
std::vector<std::vector<std::pair<double, double>>> subpathPoints(const std::string& d);

}  // namespace tarvelo::test
