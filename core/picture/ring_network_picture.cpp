#include "tarvelo/picture/ring_network_picture.hpp"

#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/picture/detail/domain_palette.hpp"
#include "tarvelo/picture/detail/sheet_projection.hpp"
#include "tarvelo/picture/detail/svg_text.hpp"
#include "tarvelo/picture/detail/whole_number.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <numeric>
#include <ostream>
#include <stdexcept>

namespace tarvelo::core {
namespace {

using svg::appendEscaped;
using svg::appendFixed;
using svg::appendInteger;
using svg::appendText;

// Drawing coordinates are integers in tenths of an ångström: exact, locale-free and short.
constexpr double unitsPerAngstrom = 10.0;
constexpr long long margin = 20;          // units around the drawing
constexpr double legendWidth = 300.0;     // px
constexpr double maxPixelsPerUnit = 3.0;  // small molecules are not blown up beyond this

/// Integer drawing coordinates, y pointing down.
struct Grid {
  long long x = 0;
  long long y = 0;
};

Grid toGrid(const PlanePoint& p) {
  return {roundInline(p.x * unitsPerAngstrom), -roundInline(p.y * unitsPerAngstrom)};
}

/// Appends "a b" with a separator only where the sign does not already separate.
void appendPair(std::string& out, long long a, long long b) {
  appendInteger(out, a);
  if (b >= 0) out += ' ';
  appendInteger(out, b);
}

struct Bounds {
  long long minX = LLONG_MAX, minY = LLONG_MAX, maxX = LLONG_MIN, maxY = LLONG_MIN;
  void add(const Grid& g) {
    minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
    minY = std::min(minY, g.y), maxY = std::max(maxY, g.y);
  }
  bool empty() const { return minX > maxX; }
};

/// Writes the integer at p, with a space before it unless it is negative; returns the end.
char* putNumber(char* p, char* end, long long value, bool separate) {
  if (separate && value >= 0) *p++ = ' ';
  return std::to_chars(p, end, value).ptr;
}

void appendRing(std::string& d, const std::array<PlanePoint, 6>& points, Bounds& bounds) {
  // One append per ring: small appends, each a library copy, were most of the writing time.
  char buffer[6 * 2 * 22 + 8];
  char* const end = buffer + sizeof buffer;
  Grid previous = toGrid(points[0]);
  bounds.add(previous);
  char* p = buffer;
  *p++ = 'M';
  p = putNumber(p, end, previous.x, false);
  p = putNumber(p, end, previous.y, true);
  *p++ = 'l';
  for (std::size_t k = 1; k < 6; ++k) {
    const Grid g = toGrid(points[k]);
    bounds.add(g);
    p = putNumber(p, end, g.x - previous.x, k > 1);
    p = putNumber(p, end, g.y - previous.y, true);
    previous = g;
  }
  *p++ = 'z';
  d.append(buffer, p);
}

/// A zero-length subpath: with a round or square line cap it draws a dot or a square.
void appendDot(std::string& d, const Grid& g) {
  d += 'M';
  appendPair(d, g.x, g.y);
  d += "h0";
}

struct KindStyle {
  const char* name;
  const char* label;
  const char* cap;
  bool hollow;  ///< white centre in a black rim
};
constexpr KindStyle kindStyles[4] = {{"epoxide", "Epoxide", "round", false},
                                     {"hydroxyl", "Hydroxyl", "round", true},
                                     {"carboxyl", "Carboxyl", "square", false},
                                     {"carbonyl", "Carbonyl", "square", true}};

/// A path element; `extra` is inserted as is (attributes with their leading space).
void appendPath(std::string& out, const std::string& cls, const std::string& extra, const std::string& d) {
  out += "<path class=\"";
  out += cls;
  out += '"';
  out += extra;
  out += " d=\"";
  out += d;
  out += "\"/>\n";
}

void appendMarks(std::string& out, const char* cls, const KindStyle& style, const std::string& d,
                 double size) {
  if (d.empty()) return;
  std::string attributes = " fill=\"none\" stroke-linecap=\"";
  attributes += style.cap;
  attributes += "\" stroke=\"#111\" stroke-width=\"";
  appendFixed(attributes, size, 2);
  attributes += '"';
  appendPath(out, std::string(cls) + " " + style.name, attributes, d);
  if (!style.hollow) return;
  attributes = " fill=\"none\" stroke-linecap=\"";
  attributes += style.cap;
  attributes += "\" stroke=\"#fff\" stroke-width=\"";
  appendFixed(attributes, size * 0.5, 2);
  attributes += '"';
  appendPath(out, std::string(cls) + "-centre " + style.name, attributes, d);
}

std::string valueSpan(const char* id, const std::string& value) {
  return std::string("<tspan id=\"") + id + "\" font-weight=\"bold\">" + value + "</tspan>";
}

std::string integerText(long long value) {
  std::string s;
  appendInteger(s, value);
  return s;
}

void validate(const Structure& frame, const RingPercolationReport& report,
              const RingPercolationAtoms& atoms) {
  const std::size_t n = frame.atoms.size();
  if (atoms.groupKind.size() != n || atoms.sp2.size() != n || atoms.intactRings.size() != n ||
      atoms.domain.size() != n)
    throw std::runtime_error("The per-atom ring view has " + std::to_string(atoms.groupKind.size()) +
                             " entries but the frame has " + std::to_string(n) + " atoms.");
  for (const RingEntry& ring : report.rings) {
    for (std::int32_t a : ring.atoms)
      if (a < 0 || static_cast<std::size_t>(a) >= n)
        throw std::runtime_error("The ring report names atom " + std::to_string(a) + " but the frame has " +
                                 std::to_string(n) + " atoms.");
    if (ring.intact && (ring.domain < 0 || static_cast<std::size_t>(ring.domain) >= report.domains.size()))
      throw std::runtime_error("An intact ring of the report names domain " + std::to_string(ring.domain) +
                               " but the report has " + std::to_string(report.domains.size()) + " domains.");
  }
}

}  // namespace

std::string ringNetworkSvg(const Structure& frame, const RingPercolationReport& report,
                           const RingPercolationAtoms& atoms, const RingNetworkPictureOptions& options) {
  validate(frame, report, atoms);
  const std::size_t n = frame.atoms.size();
  std::size_t carbons = 0;
  for (const Atom& atom : frame.atoms) carbons += atom.atomicNumber == 6 ? 1 : 0;
  const SheetProjection view = sheetProjection(frame);

  // Colours: the largest domain first, then the percolating ones, in strong colours and each in
  // its own path; the others by falling size in light colours, one path per colour.
  const std::size_t domainCount = report.domains.size();
  std::vector<std::int32_t> bySize(domainCount);
  std::iota(bySize.begin(), bySize.end(), 0);
  std::stable_sort(bySize.begin(), bySize.end(), [&](std::int32_t x, std::int32_t y) {
    return report.domains[static_cast<std::size_t>(x)].rings.size() >
           report.domains[static_cast<std::size_t>(y)].rings.size();
  });
  auto percolates = [&](std::size_t d) {
    const auto& p = report.domains[d].percolates;
    return p[0] || p[1] || p[2];
  };
  std::vector<std::int32_t> emphasised;
  if (report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < domainCount)
    emphasised.push_back(report.largestDomain);
  for (std::int32_t d : bySize)
    if (d != report.largestDomain && percolates(static_cast<std::size_t>(d))) emphasised.push_back(d);
  // Per domain: index into emphasised, or minorColourCount + colour index.
  std::vector<std::size_t> slot(domainCount, 0);
  std::vector<bool> isEmphasised(domainCount, false);
  for (std::size_t e = 0; e < emphasised.size(); ++e) {
    slot[static_cast<std::size_t>(emphasised[e])] = e;
    isEmphasised[static_cast<std::size_t>(emphasised[e])] = true;
  }
  std::size_t minorRank = 0;
  for (std::int32_t d : bySize)
    if (!isEmphasised[static_cast<std::size_t>(d)])
      slot[static_cast<std::size_t>(d)] = minorRank++ % minorColourCount;

  std::vector<std::string> emphasisPaths(emphasised.size());
  std::vector<std::string> minorPaths(minorColourCount);
  std::string greyPath;
  std::size_t intactCount = 0;
  Bounds bounds;
  // About 40 bytes per ring: reserving spares the copies of regrowth, a good part of the time at
  // 1e5 atoms.
  {
    constexpr std::size_t bytesPerRing = 48;
    std::vector<std::size_t> emphasisRings(emphasised.size(), 0), minorRings(minorColourCount, 0);
    std::size_t greyRings = 0;
    for (const RingEntry& ring : report.rings) {
      if (!ring.intact) {
        ++greyRings;
      } else {
        const std::size_t d = static_cast<std::size_t>(ring.domain);
        ++(isEmphasised[d] ? emphasisRings[slot[d]] : minorRings[slot[d]]);
      }
    }
    greyPath.reserve(greyRings * bytesPerRing);
    for (std::size_t e = 0; e < emphasised.size(); ++e)
      emphasisPaths[e].reserve(emphasisRings[e] * bytesPerRing);
    for (std::size_t m = 0; m < minorColourCount; ++m) minorPaths[m].reserve(minorRings[m] * bytesPerRing);
  }
  for (const RingEntry& ring : report.rings) {
    const std::array<PlanePoint, 6> points = projectRing(view, frame, ring.atoms);
    if (!ring.intact) {
      appendRing(greyPath, points, bounds);
      continue;
    }
    ++intactCount;
    const std::size_t d = static_cast<std::size_t>(ring.domain);
    appendRing(isEmphasised[d] ? emphasisPaths[slot[d]] : minorPaths[slot[d]], points, bounds);
  }

  std::string marks[4];
  for (std::size_t a = 0; a < n; ++a) {
    const std::int32_t kind = atoms.groupKind[a];
    if (frame.atoms[a].atomicNumber != 6 || kind < 0 || kind > 3) continue;
    const Grid g = toGrid(projectAtom(view, frame, static_cast<std::int32_t>(a)));
    bounds.add(g);
    appendDot(marks[kind], g);
  }
  std::string cellPath;
  if (view.periodic) {
    for (std::size_t c = 0; c < 4; ++c) {
      const Grid g = toGrid(view.cellOutline[c]);
      bounds.add(g);
      cellPath += c == 0 ? 'M' : 'L';
      appendPair(cellPath, g.x, g.y);
    }
    cellPath += 'z';
  }
  if (bounds.empty()) bounds.add({0, 0}), bounds.add({200, 200});
  const long long spanX = std::max(bounds.maxX - bounds.minX, 40LL) + 2 * margin;
  const long long spanY = std::max(bounds.maxY - bounds.minY, 40LL) + 2 * margin;
  const double scale =
      std::min(options.width / static_cast<double>(std::max(spanX, spanY)), maxPixelsPerUnit);
  const double drawWidth = static_cast<double>(spanX) * scale;
  const double drawHeight = static_cast<double>(spanY) * scale;
  const double legendHeight = 430.0;
  const double width = drawWidth + legendWidth;
  const double height = std::max(drawHeight, legendHeight);

  std::string out;
  std::size_t pathBytes = greyPath.size();
  for (const auto& p : emphasisPaths) pathBytes += p.size();
  for (const auto& p : minorPaths) pathBytes += p.size();
  for (const auto& p : marks) pathBytes += 2 * p.size();
  out.reserve(pathBytes + 8192);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  appendFixed(out, width, 0);
  out += "\" height=\"";
  appendFixed(out, height, 0);
  out += "\" viewBox=\"0 0 ";
  appendFixed(out, width, 0);
  out += ' ';
  appendFixed(out, height, 0);
  out += "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"13\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";

  // The drawing, in tenths of an ångström.
  out += "<svg class=\"drawing\" x=\"0\" y=\"0\" width=\"";
  appendFixed(out, drawWidth, 1);
  out += "\" height=\"";
  appendFixed(out, drawHeight, 1);
  out += "\" viewBox=\"";
  appendInteger(out, bounds.minX - margin);
  out += ' ';
  appendInteger(out, bounds.minY - margin);
  out += ' ';
  appendInteger(out, spanX);
  out += ' ';
  appendInteger(out, spanY);
  out += "\" stroke-linejoin=\"round\">\n";
  if (!greyPath.empty())
    appendPath(out, "rings not-intact", " fill=\"#cfcfcf\" stroke=\"#fff\" stroke-width=\"1.2\"", greyPath);
  for (std::size_t m = 0; m < minorColourCount; ++m)
    if (!minorPaths[m].empty())
      appendPath(out, "rings intact", " fill=\"" + minorColour(m) + "\" stroke=\"#fff\" stroke-width=\"1.2\"",
                 minorPaths[m]);
  for (std::size_t e = 0; e < emphasised.size(); ++e) {
    const std::int32_t d = emphasised[e];
    std::string attributes = " data-domain=\"" + integerText(d) + "\" fill=\"" + emphasisColour(e) +
                             "\" stroke=\"#1a1a1a\" stroke-width=\"1.2\"";
    appendPath(out,
               std::string("rings intact emphasised") + (d == report.largestDomain ? " largest" : "") +
                   (percolates(static_cast<std::size_t>(d)) ? " percolating" : ""),
               attributes, emphasisPaths[e]);
  }
  for (std::size_t k = 0; k < 4; ++k) appendMarks(out, "marks", kindStyles[k], marks[k], 7.0);
  if (!cellPath.empty()) {
    // The outline keeps one width on screen (1.5 px, dashes of 8 and 5 px) whatever the frame's size.
    std::string attributes = " fill=\"none\" stroke=\"#000\" stroke-width=\"";
    appendFixed(attributes, 1.5 / scale, 2);
    attributes += "\" stroke-dasharray=\"";
    appendFixed(attributes, 8.0 / scale, 2);
    attributes += ' ';
    appendFixed(attributes, 5.0 / scale, 2);
    attributes += '"';
    appendPath(out, "cell", attributes, cellPath);
  }
  out += "</svg>\n";

  if (carbons == 0 || report.rings.empty()) {
    appendText(out, drawWidth / 2.0, std::min(drawHeight, height) / 2.0,
               " class=\"message\" text-anchor=\"middle\" font-size=\"18\" fill=\"#444\"",
               carbons == 0 ? "No carbon in this frame." : "No six-membered carbon rings in this frame.");
  }

  // The legend.
  const double x = drawWidth + 16.0;
  double y = 24.0;
  out += "<g class=\"legend\">\n";
  if (!options.title.empty()) {
    std::string title;
    appendEscaped(title, options.title);
    appendText(out, x, y, " font-weight=\"bold\" font-size=\"14\"", title);
    y += 22.0;
  }
  appendText(out, x, y, "",
             "Rings: " + valueSpan("rings", integerText(static_cast<std::int64_t>(report.rings.size()))));
  y += 19.0;
  appendText(out, x, y, "",
             "Intact fraction: " + valueSpan("intact-fraction", svg::fixed(report.intactFraction, 3)) + " (" +
                 integerText(static_cast<std::int64_t>(intactCount)) + " intact)");
  y += 19.0;
  appendText(out, x, y, "", "sp2 fraction: " + valueSpan("sp2-fraction", svg::fixed(report.sp2Fraction, 3)));
  y += 19.0;
  appendText(out, x, y, "",
             "Domains: " + valueSpan("domains", integerText(static_cast<std::int64_t>(domainCount))));
  y += 19.0;
  if (report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < domainCount) {
    const std::size_t size = report.domains[static_cast<std::size_t>(report.largestDomain)].rings.size();
    appendText(
        out, x, y, "",
        "Largest domain: " + valueSpan("largest-domain", integerText(static_cast<std::int64_t>(size))) +
            " rings (" +
            svg::fixed(100.0 * static_cast<double>(size) / static_cast<double>(report.rings.size()), 1) +
            " %)");
  } else {
    appendText(out, x, y, "", "Largest domain: " + valueSpan("largest-domain", "none"));
  }
  y += 19.0;
  std::string percolation = "Percolates:";
  static constexpr const char* axisNames[3] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k) {
    const char* value = !report.periodic[static_cast<std::size_t>(k)]    ? "n/a"
                        : report.percolates[static_cast<std::size_t>(k)] ? "yes"
                                                                         : "no";
    percolation += std::string(" ") + axisNames[k] + " " +
                   valueSpan((std::string("percolation-") + axisNames[k]).c_str(), value);
  }
  appendText(out, x, y, "", percolation);
  y += 19.0;
  appendText(out, x, y, " fill=\"#555\" font-size=\"12\"",
             view.periodic ? std::string("Seen along cell axis ") + axisNames[view.normalAxis]
                           : std::string("Seen along the least spread"));
  y += 26.0;

  auto swatch = [&](const std::string& fill, const std::string& stroke, const std::string& label) {
    out += "<rect x=\"";
    appendFixed(out, x, 1);
    out += "\" y=\"";
    appendFixed(out, y - 11.0, 1);
    out += "\" width=\"18\" height=\"12\" fill=\"" + fill + "\" stroke=\"" + stroke + "\"/>\n";
    appendText(out, x + 26.0, y, "", label);
    y += 19.0;
  };
  if (report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < domainCount)
    swatch(emphasisColour(0), "#1a1a1a",
           percolates(static_cast<std::size_t>(report.largestDomain)) ? "Largest domain, percolates"
                                                                      : "Largest domain");
  if (emphasised.size() > 1) swatch(emphasisColour(1), "#1a1a1a", "Other percolating domains");
  if (minorRank > 0) swatch(minorColour(0), "#fff", "Other domains");
  swatch("#cfcfcf", "#fff", "Rings with a group carbon");
  y += 6.0;
  for (const KindStyle& style : kindStyles) {
    std::string d = "M";
    appendFixed(d, x + 9.0, 1);
    d += ' ';
    appendFixed(d, y - 5.0, 1);
    d += "h0";
    appendMarks(out, "legend-marks", style, d, 9.0);
    appendText(out, x + 26.0, y, "", std::string(style.label) + " carbon");
    y += 19.0;
  }
  if (view.periodic) {
    out += "<path d=\"M";
    appendFixed(out, x, 1);
    out += ' ';
    appendFixed(out, y - 5.0, 1);
    out += "h18\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>\n";
    appendText(out, x + 26.0, y, "", "Periodic cell");
    y += 19.0;
  }
  // A scale bar of a round length no longer than 150 px.
  double barAngstrom = 1.0;
  for (double length : {2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
    if (length * unitsPerAngstrom * scale <= 150.0) barAngstrom = length;
  const double bar = barAngstrom * unitsPerAngstrom * scale;
  out += "<path class=\"scale\" d=\"M";
  appendFixed(out, x, 1);
  out += ' ';
  appendFixed(out, y, 1);
  out += 'h';
  appendFixed(out, bar, 1);
  out += "\" stroke=\"#000\" stroke-width=\"3\"/>\n";
  appendText(out, x + bar + 8.0, y + 4.0, "", svg::fixed(barAngstrom, 0) + " \xc3\x85");
  out += "</g>\n</svg>\n";
  return out;
}

void writeRingNetworkSvg(std::ostream& out, const Structure& frame, const RingPercolationReport& report,
                         const RingPercolationAtoms& atoms, const RingNetworkPictureOptions& options) {
  out << ringNetworkSvg(frame, report, atoms, options);
}

}  // namespace tarvelo::core
