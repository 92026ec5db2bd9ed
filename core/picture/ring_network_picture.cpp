#include "tarvelo/picture/ring_network_picture.hpp"

#include "tarvelo/analysis/detail/frame_checks.hpp"
#include "tarvelo/analysis/detail/numbers.hpp"
#include "tarvelo/analysis/detail/ring_report_fit.hpp"
#include "tarvelo/analysis/functional_group_kind.hpp"
#include "tarvelo/picture/detail/carbon_networks.hpp"
#include "tarvelo/picture/detail/domain_palette.hpp"
#include "tarvelo/picture/detail/sheet_projection.hpp"
#include "tarvelo/picture/detail/stacked_sheets.hpp"
#include "tarvelo/picture/detail/svg_text.hpp"
#include "tarvelo/picture/detail/tube_unrolling.hpp"
#include "tarvelo/picture/detail/whole_number.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tarvelo::core {
using detail::CarbonNetworks;
using detail::carbonNetworks;
using detail::checkCellFinite;
using detail::emphasisColour;
using detail::failNotFinitePosition;
using detail::failRingAtomOutsideFrame;
using detail::isFinite;
using detail::minorColour;
using detail::minorColourCount;
using detail::placeAtom;
using detail::PlacedAtom;
using detail::PlanePoint;
using detail::projectCycle;
using detail::projectRing;
using detail::ringStaysInPlace;
using detail::roundInline;
using detail::SheetProjection;
using detail::sheetProjection;
using detail::StackedSheets;
using detail::stackedSheets;
using detail::UnrolledTube;
using detail::unrolledTube;

namespace {

namespace svg = detail::svg;
using svg::appendEscaped;
using svg::appendFixed;
using svg::appendInteger;
using svg::appendText;

// Drawing coordinates are integers in tenths of an ångström: exact, locale-free and short.
constexpr double unitsPerAngstrom = 10.0;
constexpr long long margin = 20;          // units around the drawing
constexpr double legendWidth = 300.0;     // px
constexpr double maxPixelsPerUnit = 3.0;  // small molecules are not blown up beyond this

/// Integer drawing coordinates, y pointing down. Left uninitialised by default: arrays of corners
/// are filled at once.
struct Grid {
  long long x;
  long long y;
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

constexpr char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Writes the decimal digits of u at p; returns the end.
char* putDigits(char* p, unsigned long long u) {
  int digits = 1;
  for (unsigned long long rest = u; rest >= 10; rest /= 10) ++digits;
  char* const end = p + digits;
  char* q = end;
  while (u >= 100) {
    const std::size_t pair = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    *--q = digitPairs[pair + 1];
    *--q = digitPairs[pair];
  }
  if (u >= 10) {
    *--q = digitPairs[u * 2 + 1];
    *--q = digitPairs[u * 2];
  } else {
    *--q = static_cast<char>('0' + u);
  }
  return end;
}

/// Writes the integer at p as std::to_chars does, with a space before it unless it is negative;
/// returns the end. The drawing's numbers are mostly steps of one or two digits: written here
/// without a loop, they cost a fraction of the general conversion.
inline char* putNumber(char* p, long long value, bool separate) {
  unsigned long long u = static_cast<unsigned long long>(value);
  if (value < 0) {
    *p++ = '-';
    u = 0ull - u;
  } else if (separate) {
    *p++ = ' ';
  }
  if (u < 10) {
    *p = static_cast<char>('0' + u);
    return p + 1;
  }
  if (u < 100) {
    p[0] = digitPairs[u * 2];
    p[1] = digitPairs[u * 2 + 1];
    return p + 2;
  }
  return putDigits(p, u);
}

/// The most a ring's path text takes: two letters, twelve numbers of up to 20 characters, spaces.
constexpr std::size_t maxRingBytes = 2 + 12 * 21 + 1;

/// Writes "Mx yl dx dy ... z" for the six corners at p; returns the end.
char* putRing(char* p, const std::array<Grid, 6>& corners) {
  *p++ = 'M';
  p = putNumber(p, corners[0].x, false);
  p = putNumber(p, corners[0].y, true);
  *p++ = 'l';
  for (std::size_t k = 1; k < 6; ++k) {
    p = putNumber(p, corners[k].x - corners[k - 1].x, k > 1);
    p = putNumber(p, corners[k].y - corners[k - 1].y, true);
  }
  *p++ = 'z';
  return p;
}

/// Text handed on in blocks of about 64 kB: the rings of a large frame are written straight into
/// the block, with neither a string per path nor a second copy of the whole picture.
class BlockWriter {
 public:
  explicit BlockWriter(const std::function<void(std::string_view)>& emit) : emit_(emit) {}
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;
  ~BlockWriter() = default;

  /// Room for at least `bytes` (at most the block's size) at the returned position; commit
  /// what was written with advance().
  char* reserve(std::size_t bytes) {
    if (static_cast<std::size_t>(end() - position_) < bytes) flush();
    return position_;
  }
  void advance(char* to) { position_ = to; }
  void put(std::string_view text) {
    if (static_cast<std::size_t>(end() - position_) < text.size()) {
      flush();
      if (text.size() > block_.size()) return emit_(text);
    }
    position_ = std::copy(text.begin(), text.end(), position_);
  }
  void flush() {
    if (position_ != block_.data()) emit_(std::string_view(block_.data(), position_ - block_.data()));
    position_ = block_.data();
  }

 private:
  char* end() { return block_.data() + block_.size(); }

  const std::function<void(std::string_view)>& emit_;
  std::vector<char> block_ = std::vector<char>(std::size_t{1} << 16);
  char* position_ = block_.data();
};

/// A group mark is a real shape, each carbon its own element: a zero-length path with a line cap
/// is dropped by some renderers.
enum class MarkShape { Circle, Square, Triangle };

struct KindStyle {
  const char* name;
  const char* label;
  MarkShape shape;
  bool hollow;  ///< white inside a black rim
};
constexpr KindStyle kindStyles[4] = {{"epoxide", "Epoxide", MarkShape::Triangle, false},
                                     {"hydroxyl", "Hydroxyl", MarkShape::Circle, true},
                                     {"carboxyl", "Carboxyl", MarkShape::Square, false},
                                     {"carbonyl", "Carbonyl", MarkShape::Square, true}};

/// The start of a path element up to its d attribute's opening quote; `extra` is inserted as is
/// (attributes with their leading space).
std::string pathStart(const std::string& cls, const std::string& extra) {
  return "<path class=\"" + cls + '"' + extra + " d=\"";
}
constexpr std::string_view pathEnd = "\"/>\n";

/// A path element with the given path data.
void appendPath(std::string& out, const std::string& cls, const std::string& extra, const std::string& d) {
  out += pathStart(cls, extra);
  out += d;
  out += pathEnd;
}

/// The group that holds the marks of one kind, up to its first mark: fill and rim for all of them.
std::string markGroupStart(const char* cls, const KindStyle& style, double rim) {
  std::string start = std::string("<g class=\"") + cls + " " + style.name + "\" fill=\"" +
                      (style.hollow ? "#fff" : "#111") + "\" stroke=\"#111\" stroke-width=\"";
  appendFixed(start, rim, 2);
  start += "\">\n";
  return start;
}
constexpr std::string_view markGroupEnd = "</g>\n";

/// The most a mark of the drawing takes: a polygon's three points of two numbers each.
constexpr std::size_t maxMarkBytes = 40 + 6 * 21;

/// Writes a mark of the drawing centred at (x, y) at p, 4 units its half width (the triangle's
/// apex 5 units up, its base 3 down, as appendMark places them); returns the end.
char* putMark(char* p, MarkShape shape, long long x, long long y) {
  const auto text = [&](std::string_view s) { return std::copy(s.begin(), s.end(), p); };
  const auto point = [&](long long px, long long py) {
    p = putNumber(p, px, false);
    *p++ = ',';
    p = putNumber(p, py, false);
  };
  switch (shape) {
    case MarkShape::Circle:
      p = text("<circle cx=\"");
      p = putNumber(p, x, false);
      p = text("\" cy=\"");
      p = putNumber(p, y, false);
      p = text("\" r=\"4");
      break;
    case MarkShape::Square:
      p = text("<rect x=\"");
      p = putNumber(p, x - 4, false);
      p = text("\" y=\"");
      p = putNumber(p, y - 4, false);
      p = text("\" width=\"8\" height=\"8");
      break;
    case MarkShape::Triangle:
      p = text("<polygon points=\"");
      point(x, y - 5);
      *p++ = ' ';
      point(x + 4, y + 3);
      *p++ = ' ';
      point(x - 4, y + 3);
      break;
  }
  return text("\"/>\n");
}

/// One mark of the shape centred at (x, y), `half` its half width, numbers with `decimals`.
void appendMark(std::string& out, MarkShape shape, double x, double y, double half, int decimals) {
  const auto attribute = [&](const char* name, double value) {
    out += name;
    out += "=\"";
    appendFixed(out, value, decimals);
    out += "\" ";
  };
  switch (shape) {
    case MarkShape::Circle:
      out += "<circle ";
      attribute("cx", x), attribute("cy", y), attribute("r", half);
      break;
    case MarkShape::Square:
      out += "<rect ";
      attribute("x", x - half), attribute("y", y - half), attribute("width", 2 * half),
          attribute("height", 2 * half);
      break;
    case MarkShape::Triangle: {
      // Pointing up, its centre of area at (x, y).
      out += "<polygon points=\"";
      const double points[3][2] = {
          {x, y - 1.25 * half}, {x + half, y + 0.75 * half}, {x - half, y + 0.75 * half}};
      for (const auto& [px, py] : points) {
        if (&px != &points[0][0]) out += ' ';
        appendFixed(out, px, decimals);
        out += ',';
        appendFixed(out, py, decimals);
      }
      out += "\" ";
      break;
    }
  }
  out.back() = '/';
  out += ">\n";
}

/// Where a cycle's label goes: the mean of its corners.
Grid centreOf(const std::vector<PlanePoint>& points) {
  PlanePoint centre;
  for (const PlanePoint& point : points) centre.x += point.x, centre.y += point.y;
  const double n = static_cast<double>(points.size());
  return toGrid({centre.x / n, centre.y / n});
}

/// Characters of a title line: the legend's room (276 px) holds about this many bold 14 px glyphs.
constexpr std::size_t titleLineCharacters = 28;
constexpr double titleRoom = legendWidth - 24.0;  // px

/// A guess at the width of a bold 14 px glyph, in px: wide capitals, narrow punctuation.
double glyphWidth(unsigned char c) {
  if (c >= 0x80) return 14.0;
  if (c == 'W' || c == 'M' || c == 'm' || c == 'w') return 13.3;
  if (std::isupper(c)) return 10.1;
  if (std::strchr("iljI.,:;|!' ", c)) return 4.6;
  if (std::strchr("frt()[]/-", c)) return 6.2;
  return 8.6;
}

/// The title in lines of at most titleLineCharacters characters, never cut off: broken after a
/// comma, slash, dash, underscore or dot where it can be (so "frame 12" stays whole), else between
/// any two characters (never inside one of UTF-8's multi-byte characters).
std::vector<std::string> titleLines(const std::string& title) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < title.size()) {
    std::size_t end = start, count = 0, lastBreak = std::string::npos;
    while (end < title.size() && count < titleLineCharacters) {
      ++end;
      while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
      ++count;
      const char c = title[end - 1];
      if (c == ',' || c == '/' || c == '-' || c == '_' || c == '.') lastBreak = end;
    }
    if (end < title.size() && lastBreak != std::string::npos) end = lastBreak;
    std::size_t last = end;
    while (last > start && title[last - 1] == ' ') --last;
    lines.push_back(title.substr(start, last - start));
    start = end;
    while (start < title.size() && title[start] == ' ') ++start;
  }
  return lines;
}

/// The estimated width of a title line, in px.
double titleLineWidth(const std::string& line) {
  double width = 0.0;
  for (const char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) width += glyphWidth(static_cast<unsigned char>(c));
  return width;
}

/// The attributes of a bold black word centred on a point of the drawing, on a white halo that
/// keeps it legible over any outline; sizes in drawing units.
std::string haloTextAttributes(const char* cls, double halo, double fontSize) {
  std::string attributes =
      std::string(" class=\"") + cls +
      "\" text-anchor=\"middle\" dominant-baseline=\"central\" font-weight=\"bold\" fill=\"#000\" "
      "stroke=\"#fff\" stroke-width=\"";
  appendFixed(attributes, halo, 2);
  attributes += "\" paint-order=\"stroke\" font-size=\"";
  appendFixed(attributes, fontSize, 2);
  attributes += '"';
  return attributes;
}

std::string valueSpan(const char* id, const std::string& value) {
  return std::string("<tspan id=\"") + id + "\" font-weight=\"bold\">" + value + "</tspan>";
}

std::string integerText(long long value) {
  std::string s;
  appendInteger(s, value);
  return s;
}

/// Checks what the per-ring loop cannot: that the per-atom view belongs to the frame, and that
/// the frame has the finite positions and cell that the analysis required of it.
void validateAtoms(const Structure& frame, const RingPercolationAtoms& atoms) {
  const std::size_t n = frame.atoms.size();
  for (std::size_t k = 0; k < n; ++k)
    if (!isFinite(frame.atoms[k].position)) failNotFinitePosition(k);
  if (frame.cell.pbc[0] || frame.cell.pbc[1] || frame.cell.pbc[2]) checkCellFinite(frame.cell);
  if (atoms.groupKind.size() != n || atoms.sp2.size() != n || atoms.intactRings.size() != n ||
      atoms.domain.size() != n)
    throw std::runtime_error("The per-atom ring view has " + std::to_string(atoms.groupKind.size()) +
                             " entries but the frame has " + std::to_string(n) + " atoms.");
}

inline void validateRing(const RingEntry& ring, std::size_t atomCount, std::size_t domainCount) {
  for (std::int32_t a : ring.atoms)
    if (a < 0 || static_cast<std::size_t>(a) >= atomCount) failRingAtomOutsideFrame(a, atomCount);
  if (ring.intact && (ring.domain < 0 || static_cast<std::size_t>(ring.domain) >= domainCount))
    throw std::runtime_error("An intact ring of the report names domain " + std::to_string(ring.domain) +
                             " but the report has " + std::to_string(domainCount) + " domains.");
}

/// How the rings of a size other than six are outlined: dark colours apart from every domain's fill,
/// each size its own colour or dashes (px on screen; empty = solid). Sizes beyond 10 share the
/// last style and each such ring is labelled with its size.
struct RingSizeStyle {
  const char* colour;
  double dash = 0.0, gap = 0.0;  ///< px on screen; 0 = solid
};
constexpr std::size_t largestStyledSize = 10;
RingSizeStyle ringSizeStyle(std::size_t size) {
  switch (size) {
    case 3: return {"#882255"};
    case 4: return {"#117733"};
    case 5: return {"#cc3311"};
    case 7: return {"#000000"};
    case 8: return {"#332288"};
    case 9: return {"#999933", 6.0, 3.0};
    case 10: return {"#aa4499", 6.0, 3.0};
    default: return {"#000000", 2.0, 2.5};
  }
}

/// The stroke attributes of an outline of that size, `perPixel` drawing units a px.
std::string ringSizeStroke(std::size_t size, double width, double perPixel) {
  const RingSizeStyle style = ringSizeStyle(size);
  std::string attributes = std::string(" fill=\"none\" stroke=\"") + style.colour + "\" stroke-width=\"";
  appendFixed(attributes, width * perPixel, 2);
  attributes += '"';
  if (style.dash > 0.0) {
    attributes += " stroke-dasharray=\"";
    appendFixed(attributes, style.dash * perPixel, 2);
    attributes += ' ';
    appendFixed(attributes, style.gap * perPixel, 2);
    attributes += '"';
  }
  return attributes;
}

/// Which path draws each domain: the largest domain first, then the percolating ones, in strong
/// colours and each in its own path; the others by falling size in light colours, one path per
/// colour, neighbouring domains in different colours. Paths are drawn in order: the grey one, one
/// per light colour, one per emphasised domain in reverse, so that the largest domain lies on top.
struct DomainPaths {
  static constexpr std::size_t grey = 0, firstMinor = 1, firstEmphasis = 1 + minorColourCount;
  std::vector<std::int32_t> emphasised;  ///< domains in strong colours: the largest first, each its colour's index
  std::vector<std::size_t> ofDomain;     ///< path of each domain
  std::size_t minorDomains = 0;          ///< domains drawn in light colours
  std::size_t minorColours = 0;          ///< light colours used: 0 to minorColours - 1
  std::size_t count = 0;                 ///< paths in all

  bool percolates(const RingPercolationReport& report, std::size_t d) const {
    const auto& p = report.domains[d].percolates;
    return p[0] || p[1] || p[2];
  }
};

/// Domains that touch one ring with a group carbon: they lie side by side across it. (Two domains
/// share no atom, or they would be one.) Each domain's neighbours, ascending. Atoms and domains a
/// report does not have are passed over here: the layout refuses them.
std::vector<std::vector<std::int32_t>> neighbouringDomains(const RingPercolationReport& report,
                                                           std::size_t atomCount) {
  const auto atomIn = [&](std::int32_t a) { return a >= 0 && static_cast<std::size_t>(a) < atomCount; };
  std::vector<std::int32_t> domainOfAtom(atomCount, -1);
  for (const RingEntry& ring : report.rings)
    if (ring.intact && ring.domain >= 0 && static_cast<std::size_t>(ring.domain) < report.domains.size())
      for (const std::int32_t a : ring.atoms)
        if (atomIn(a)) domainOfAtom[static_cast<std::size_t>(a)] = ring.domain;
  std::vector<std::vector<std::int32_t>> neighbours(report.domains.size());
  std::vector<std::int32_t> touching;
  for (const RingEntry& ring : report.rings) {
    if (ring.intact) continue;
    touching.clear();
    for (const std::int32_t a : ring.atoms)
      if (atomIn(a) && domainOfAtom[static_cast<std::size_t>(a)] >= 0)
        touching.push_back(domainOfAtom[static_cast<std::size_t>(a)]);
    for (const std::int32_t d : touching)
      for (const std::int32_t e : touching)
        if (d != e) neighbours[static_cast<std::size_t>(d)].push_back(e);
  }
  for (auto& list : neighbours) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return neighbours;
}

DomainPaths planDomainPaths(const RingPercolationReport& report, std::size_t atomCount) {
  const std::size_t domainCount = report.domains.size();
  DomainPaths paths;
  std::vector<std::int32_t> bySize(domainCount);
  std::iota(bySize.begin(), bySize.end(), 0);
  std::stable_sort(bySize.begin(), bySize.end(), [&](std::int32_t x, std::int32_t y) {
    return report.domains[static_cast<std::size_t>(x)].rings.size() >
           report.domains[static_cast<std::size_t>(y)].rings.size();
  });
  if (report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < domainCount)
    paths.emphasised.push_back(report.largestDomain);
  for (std::int32_t d : bySize)
    if (d != report.largestDomain && paths.percolates(report, static_cast<std::size_t>(d)))
      paths.emphasised.push_back(d);
  paths.count = DomainPaths::firstEmphasis + paths.emphasised.size();
  paths.ofDomain.assign(domainCount, 0);
  std::vector<bool> isEmphasised(domainCount, false);
  for (std::size_t e = 0; e < paths.emphasised.size(); ++e) {
    paths.ofDomain[static_cast<std::size_t>(paths.emphasised[e])] =
        DomainPaths::firstEmphasis + paths.emphasised.size() - 1 - e;
    isEmphasised[static_cast<std::size_t>(paths.emphasised[e])] = true;
  }
  // Greedy colouring, largest domains first: each takes the first light colour none of its
  // neighbours has taken (as maps are coloured); past as many neighbours as colours, in turn.
  const std::vector<std::vector<std::int32_t>> neighbours = neighbouringDomains(report, atomCount);
  constexpr std::size_t uncoloured = SIZE_MAX;
  std::vector<std::size_t> colour(domainCount, uncoloured);
  for (std::int32_t d : bySize) {
    if (isEmphasised[static_cast<std::size_t>(d)]) continue;
    std::array<bool, minorColourCount> taken{};
    for (const std::int32_t e : neighbours[static_cast<std::size_t>(d)])
      if (colour[static_cast<std::size_t>(e)] != uncoloured) taken[colour[static_cast<std::size_t>(e)]] = true;
    std::size_t c = 0;
    while (c < minorColourCount && taken[c]) ++c;
    if (c == minorColourCount) c = paths.minorDomains % minorColourCount;
    colour[static_cast<std::size_t>(d)] = c;
    paths.minorColours = std::max(paths.minorColours, c + 1);
    ++paths.minorDomains;
    paths.ofDomain[static_cast<std::size_t>(d)] = DomainPaths::firstMinor + c;
  }
  return paths;
}

/// The corners of a ring that projectRing moves.
struct UnwrappedRing {
  std::uint32_t ring;
  std::array<Grid, 6> corners;
};

/// The rings of one size other than six in a panel.
struct OtherRingsOfSize {
  std::size_t count = 0;
  std::string d;              ///< their outlines as one path's data
  std::vector<Grid> centres;  ///< sizes beyond largestStyledSize: where each ring's label goes
};

/// Where everything lies in the drawing.
struct RingLayout {
  std::vector<Grid> grid;                           ///< every carbon's place (another atom's if a ring names it)
  std::array<std::vector<std::uint32_t>, 4> marked;  ///< carbons in a group, by kind, in atom order
  std::size_t carbons = 0;
  std::size_t intactRings = 0;
  std::vector<std::size_t> pathStart;       ///< index into ringsByPath where each path's rings start
  std::vector<std::uint32_t> pathOfRing;    ///< path << 1 | the ring stays in place
  std::vector<std::uint32_t> ringsByPath;   ///< ring indices sorted by path
  std::vector<UnwrappedRing> unwrapped;     ///< rings that cross the cell's edges, in ring order
  std::map<std::size_t, OtherRingsOfSize> otherRings;  ///< by size
  std::vector<std::pair<Grid, std::size_t>> labels;    ///< where each label of the options goes, and which
  std::map<std::string, std::pair<std::string, std::size_t>> labelCounts;  ///< by text: meaning and count
  std::string cellPath;                     ///< the cell's outline; empty without a periodic cell
  Bounds bounds;
};

/// What one panel of the drawing holds: with stacked sheets, the rings and marks of one of them.
struct PanelFilter {
  const StackedSheets& sheets;
  std::int32_t sheet = 0;
  bool holds(std::int32_t atom) const {
    return sheets.count < 2 || sheets.sheetOfAtom[static_cast<std::size_t>(atom)] == sheet;
  }
};
constexpr std::uint32_t otherPanel = UINT32_MAX;  // pathOfRing of a ring drawn in another panel

/// Places every carbon once, with the stretch of the cell it lies in: rings inside the cell are
/// told from their atoms' stretches, the few across its edges unwrapped once. The extent of the
/// drawing is known from here, before its first path is written.
RingLayout layOutRings(const Structure& frame, const RingPercolationReport& report,
                       const RingPercolationAtoms& atoms, const SheetProjection& view,
                       const DomainPaths& paths, const std::vector<std::vector<std::int32_t>>& otherRings,
                       const std::vector<RingLabel>& labels, const PanelFilter& panel) {
  const std::size_t n = frame.atoms.size();
  RingLayout layout;
  constexpr std::uint32_t unplaced = 1u << 31;  // beyond the stretch bits
  layout.grid.resize(n);
  std::vector<std::uint32_t> stretches(n);
  auto place = [&](std::size_t a) {
    const PlacedAtom placed = placeAtom(view, frame, static_cast<std::int32_t>(a));
    layout.grid[a] = toGrid(placed.point);
    stretches[a] = placed.stretches;
  };
  for (std::size_t a = 0; a < n; ++a) {
    if (frame.atoms[a].atomicNumber != 6) {
      stretches[a] = unplaced;
      continue;
    }
    ++layout.carbons;
    place(a);
    if (const std::int32_t kind = atoms.groupKind[a];
        kind >= 0 && kind <= 3 && panel.holds(static_cast<std::int32_t>(a))) {
      layout.bounds.add(layout.grid[a]);
      layout.marked[static_cast<std::size_t>(kind)].push_back(static_cast<std::uint32_t>(a));
    }
  }

  // A first pass over the rings finds the extent and sorts them by path; writing is the second.
  layout.pathStart.assign(paths.count + 1, 0);
  layout.pathOfRing.resize(report.rings.size());
  const std::size_t domainCount = report.domains.size();
  for (std::size_t r = 0; r < report.rings.size(); ++r) {
    const RingEntry& ring = report.rings[r];
    validateRing(ring, n, domainCount);
    if (!panel.holds(ring.atoms[0])) {
      layout.pathOfRing[r] = otherPanel;
      continue;
    }
    std::uint32_t ringStretches = 0;
    for (const std::int32_t a : ring.atoms) ringStretches |= stretches[static_cast<std::size_t>(a)];
    if (ringStretches & unplaced) {
      ringStretches = 0;
      for (const std::int32_t a : ring.atoms) {
        if (stretches[static_cast<std::size_t>(a)] & unplaced) place(static_cast<std::size_t>(a));
        ringStretches |= stretches[static_cast<std::size_t>(a)];
      }
    }
    const bool inPlace = ringStaysInPlace(view, ringStretches);
    if (inPlace) {
      for (const std::int32_t a : ring.atoms) layout.bounds.add(layout.grid[static_cast<std::size_t>(a)]);
    } else {
      const std::array<PlanePoint, 6> points = projectRing(view, frame, ring.atoms);
      UnwrappedRing moved{static_cast<std::uint32_t>(r), {}};
      for (std::size_t k = 0; k < 6; ++k) moved.corners[k] = toGrid(points[k]);
      for (const Grid& g : moved.corners) layout.bounds.add(g);
      layout.unwrapped.push_back(moved);
    }
    layout.intactRings += ring.intact ? 1 : 0;
    const std::size_t path = ring.intact ? paths.ofDomain[static_cast<std::size_t>(ring.domain)] : DomainPaths::grey;
    ++layout.pathStart[path + 1];
    layout.pathOfRing[r] = static_cast<std::uint32_t>(path << 1 | (inPlace ? 1 : 0));
  }
  for (std::size_t p = 0; p < paths.count; ++p) layout.pathStart[p + 1] += layout.pathStart[p];
  layout.ringsByPath.resize(layout.pathStart[paths.count]);
  {
    std::vector<std::size_t> next(layout.pathStart.begin(), layout.pathStart.end() - 1);
    for (std::size_t r = 0; r < report.rings.size(); ++r)
      if (layout.pathOfRing[r] != otherPanel)
        layout.ringsByPath[next[layout.pathOfRing[r] >> 1]++] = static_cast<std::uint32_t>(r);
  }

  // Rings of other sizes, by size: their corners as one path's data each.
  for (const std::vector<std::int32_t>& ring : otherRings) {
    for (const std::int32_t a : ring)
      if (a < 0 || static_cast<std::size_t>(a) >= n) failRingAtomOutsideFrame(a, n);
    if (ring.size() < 3 || !panel.holds(ring[0])) continue;
    OtherRingsOfSize& entry = layout.otherRings[ring.size()];
    ++entry.count;
    std::string& d = entry.d;
    const std::vector<PlanePoint> points = projectCycle(view, frame, ring);
    if (ring.size() > largestStyledSize) entry.centres.push_back(centreOf(points));
    Grid previous{0, 0};
    for (std::size_t k = 0; k < points.size(); ++k) {
      const Grid g = toGrid(points[k]);
      layout.bounds.add(g);
      if (k == 0) {
        d += 'M';
        appendPair(d, g.x, g.y);
        d += 'l';
      } else {
        if (k > 1 && g.x - previous.x >= 0) d += ' ';
        appendPair(d, g.x - previous.x, g.y - previous.y);
      }
      previous = g;
    }
    d += 'z';
  }

  for (std::size_t k = 0; k < labels.size(); ++k) {
    const std::vector<std::int32_t>& ring = labels[k].ring;
    for (const std::int32_t a : ring)
      if (a < 0 || static_cast<std::size_t>(a) >= n) failRingAtomOutsideFrame(a, n);
    if (ring.size() < 3 || !panel.holds(ring[0])) continue;
    const Grid g = centreOf(projectCycle(view, frame, ring));
    layout.bounds.add(g);
    layout.labels.push_back({g, k});
    auto& [meaning, count] = layout.labelCounts[labels[k].text];
    meaning = labels[k].meaning;
    ++count;
  }

  if (view.periodic) {
    for (std::size_t c = 0; c < 4; ++c) {
      const Grid g = toGrid(view.cellOutline[c]);
      layout.bounds.add(g);
      layout.cellPath += c == 0 ? 'M' : 'L';
      appendPair(layout.cellPath, g.x, g.y);
    }
    layout.cellPath += 'z';
  }
  if (layout.bounds.empty()) layout.bounds.add({0, 0}), layout.bounds.add({200, 200});
  return layout;
}

/// The six-rings, one path per domain colour, and the group marks, straight from the layout into
/// blocks of the output.
void writeRingPaths(const std::function<void(std::string_view)>& emit, const RingPercolationReport& report,
                    const DomainPaths& paths, const RingLayout& layout) {
  BlockWriter writer(emit);
  for (std::size_t p = 0; p < paths.count; ++p) {
    const std::size_t first = layout.pathStart[p], last = layout.pathStart[p + 1];
    // An emphasised domain has rings, but those of another panel's sheet.
    if (first == last) continue;
    if (p == DomainPaths::grey) {
      writer.put(pathStart("rings not-intact", " fill=\"#cfcfcf\" stroke=\"#fff\" stroke-width=\"1.2\""));
    } else if (p < DomainPaths::firstEmphasis) {
      writer.put(pathStart("rings intact", " fill=\"" + minorColour(p - DomainPaths::firstMinor) +
                                               "\" stroke=\"#fff\" stroke-width=\"1.2\""));
    } else {
      const std::size_t e = paths.emphasised.size() - 1 - (p - DomainPaths::firstEmphasis);
      const std::int32_t d = paths.emphasised[e];
      writer.put(pathStart(std::string("rings intact emphasised") + (d == report.largestDomain ? " largest" : "") +
                               (paths.percolates(report, static_cast<std::size_t>(d)) ? " percolating" : ""),
                           " data-domain=\"" + integerText(d) + "\" fill=\"" + emphasisColour(e) +
                               "\" stroke=\"#1a1a1a\" stroke-width=\"1.2\""));
    }
    for (std::size_t i = first; i < last; ++i) {
      const std::size_t r = layout.ringsByPath[i];
      const RingEntry& ring = report.rings[r];
      char* const at = writer.reserve(maxRingBytes);
      if (layout.pathOfRing[r] & 1) {
        std::array<Grid, 6> c;
        for (std::size_t k = 0; k < 6; ++k) c[k] = layout.grid[static_cast<std::size_t>(ring.atoms[k])];
        writer.advance(putRing(at, c));
      } else {
        const auto found =
            std::lower_bound(layout.unwrapped.begin(), layout.unwrapped.end(), r,
                             [](const UnwrappedRing& u, std::size_t index) { return u.ring < index; });
        writer.advance(putRing(at, found->corners));
      }
    }
    writer.put(pathEnd);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (layout.marked[k].empty()) continue;
    // Marks of 0.8 Å across with a rim of 0.12 Å, in the drawing's whole units.
    writer.put(markGroupStart("marks", kindStyles[k], 1.2));
    for (const std::uint32_t a : layout.marked[k]) {
      const Grid& g = layout.grid[a];
      writer.advance(putMark(writer.reserve(maxMarkBytes), kindStyles[k].shape, g.x, g.y));
    }
    writer.put(markGroupEnd);
  }
  writer.flush();
}

/// What kept the grey rings from being intact, in the words of the rule that decided it.
const char* brokenRingsLabel(IntactRule rule) {
  switch (rule) {
    case IntactRule::Oxygen: return "Rings with a carbon bonded to oxygen";
    case IntactRule::Pristine: return "Rings with a carbon not bonded to three carbons";
    case IntactRule::Groups: break;
  }
  return "Rings with a group carbon";
}

/// The legend at x: the title, the report's numbers, the colours and marks, and a scale bar;
/// returns how far down it reaches, px.
double writeLegend(std::string& out, double x, const RingPercolationReport& report, const DomainPaths& paths,
                   const RingLayout& layout, const SheetProjection& view, double scale,
                   const std::string& title, std::size_t sheetCount, const std::string& viewLine,
                   const char* cellLabel, IntactRule rule) {
  const std::size_t domainCount = report.domains.size();
  double y = 24.0;
  out += "<g class=\"legend\">\n";
  for (const std::string& line : titleLines(title)) {
    std::string escaped;
    appendEscaped(escaped, line);
    // A line that may be wider than the room is squeezed into it rather than cut off.
    const std::string fit = titleLineWidth(line) > titleRoom
                                ? " textLength=\"" + svg::fixed(titleRoom, 0) + "\" lengthAdjust=\"spacingAndGlyphs\""
                                : std::string();
    appendText(out, x, y, " font-weight=\"bold\" font-size=\"14\"" + fit, escaped);
    y += 22.0;
  }
  appendText(out, x, y, "",
             "Rings: " + valueSpan("rings", integerText(static_cast<std::int64_t>(report.rings.size()))));
  y += 19.0;
  appendText(out, x, y, "",
             "Intact fraction: " + valueSpan("intact-fraction", svg::fixed(report.intactFraction, 3)) + " (" +
                 integerText(static_cast<std::int64_t>(layout.intactRings)) + " intact)");
  y += 19.0;
  appendText(out, x, y, "", "sp2 fraction: " + valueSpan("sp2-fraction", svg::fixed(report.sp2Fraction, 3)));
  y += 19.0;
  appendText(out, x, y, "",
             "Domains: " + valueSpan("domains", integerText(static_cast<std::int64_t>(domainCount))));
  y += 19.0;
  const bool hasLargest = report.largestDomain >= 0 && static_cast<std::size_t>(report.largestDomain) < domainCount;
  if (hasLargest) {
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
             viewLine + (sheetCount > 1 ? ", " + integerText(static_cast<std::int64_t>(sheetCount)) + " sheets apart"
                                        : std::string()));
  y += 26.0;

  // Only what the picture shows, each swatch or mark with its words.
  auto label = [&](double at, const std::string& words) {
    appendText(out, at, y, "", words);
    y += 19.0;
  };
  auto swatch = [&](const std::string& fill, const std::string& stroke, const std::string& words) {
    out += "<rect class=\"swatch\" x=\"";
    appendFixed(out, x, 1);
    out += "\" y=\"";
    appendFixed(out, y - 11.0, 1);
    out += "\" width=\"18\" height=\"12\" fill=\"" + fill + "\" stroke=\"" + stroke + "\"/>\n";
    label(x + 26.0, words);
  };
  if (hasLargest)
    swatch(emphasisColour(0), "#1a1a1a",
           paths.percolates(report, static_cast<std::size_t>(report.largestDomain)) ? "Largest domain, percolates"
                                                                                   : "Largest domain");
  if (paths.emphasised.size() > 1) swatch(emphasisColour(1), "#1a1a1a", "Other percolating domains");
  if (paths.minorDomains > 0) {
    // One swatch of the light colours in use, side by side, and its words after it.
    const double band = paths.minorColours > 1 ? 10.0 : 18.0;
    for (std::size_t c = 0; c < paths.minorColours; ++c) {
      out += "<rect class=\"swatch other-domains\" x=\"";
      appendFixed(out, x + band * static_cast<double>(c), 1);
      out += "\" y=\"";
      appendFixed(out, y - 11.0, 1);
      out += "\" width=\"";
      appendFixed(out, band, 0);
      out += "\" height=\"12\" fill=\"" + minorColour(c) + "\"/>\n";
    }
    label(x + std::max(26.0, band * static_cast<double>(paths.minorColours) + 8.0), "Other domains");
  }
  if (layout.intactRings < report.rings.size()) swatch("#cfcfcf", "#fff", brokenRingsLabel(rule));
  for (const auto& [size, entry] : layout.otherRings) {
    out += "<rect class=\"swatch\" x=\"";
    appendFixed(out, x + 1.0, 1);
    out += "\" y=\"";
    appendFixed(out, y - 10.0, 1);
    out += "\" width=\"16\" height=\"10\"" + ringSizeStroke(size, 2.5, 1.0) + "/>\n";
    label(x + 26.0, integerText(static_cast<std::int64_t>(size)) + "-rings: " +
                        valueSpan(("rings-" + integerText(static_cast<std::int64_t>(size))).c_str(),
                                  integerText(static_cast<std::int64_t>(entry.count))) +
                        (size > largestStyledSize ? ", labelled" : ""));
  }
  for (const auto& [text, entry] : layout.labelCounts) {
    std::string escaped, meaning;
    appendEscaped(escaped, text);
    appendEscaped(meaning, entry.first);
    appendText(out, x + 9.0, y,
               " class=\"swatch defect-label\" text-anchor=\"middle\" font-weight=\"bold\" font-size=\"10\"",
               escaped);
    label(x + 26.0,
          meaning + ": " +
              valueSpan(("labels-" + escaped).c_str(), integerText(static_cast<std::int64_t>(entry.second))));
  }
  y += 6.0;
  for (std::size_t k = 0; k < 4; ++k) {
    if (layout.marked[k].empty()) continue;
    const KindStyle& style = kindStyles[k];
    out += markGroupStart("legend-marks", style, 1.2);
    appendMark(out, style.shape, x + 9.0, y - 5.0, 5.0, 1);
    out += markGroupEnd;
    label(x + 26.0, std::string(style.label) + " carbon");
  }
  if (view.periodic) {
    out += "<path d=\"M";
    appendFixed(out, x, 1);
    out += ' ';
    appendFixed(out, y - 5.0, 1);
    out += "h18\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\"/>\n";
    appendText(out, x + 26.0, y, "", cellLabel);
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
  out += "</g>\n";
  return y + 8.0;
}

/// The two cell axes in the drawing's plane as arrows from the cell's corner along its edges, each
/// labelled with its name beyond its head: "percolates a" can be tied to a direction. Sizes are
/// px on screen, whatever the frame's size.
void appendCellAxes(std::string& out, const SheetProjection& view, double scale,
                    const std::array<std::string, 3>& axisNames) {
  const Grid origin = toGrid(view.cellOutline[0]);
  const std::pair<int, std::size_t> axes[2] = {{(view.normalAxis + 1) % 3, 1}, {(view.normalAxis + 2) % 3, 3}};
  for (const auto& [axis, corner] : axes) {
    const Grid tip = toGrid(view.cellOutline[corner]);
    const double dx = static_cast<double>(tip.x - origin.x), dy = static_cast<double>(tip.y - origin.y);
    const double length = std::hypot(dx, dy);
    if (length < 1.0) continue;
    const double ux = dx / length, uy = dy / length;
    const double head = 11.0 / scale, half = 4.5 / scale;
    const double baseX = static_cast<double>(tip.x) - ux * head, baseY = static_cast<double>(tip.y) - uy * head;
    std::string d = "M";
    appendPair(d, origin.x, origin.y);
    d += 'L';
    appendFixed(d, baseX, 1);
    d += ' ';
    appendFixed(d, baseY, 1);
    const std::string& axisName = axisNames[static_cast<std::size_t>(axis)];
    std::string attributes = " data-axis=\"" + axisName +
                             "\" fill=\"none\" stroke=\"#2b2b2b\" stroke-linecap=\"butt\" stroke-width=\"";
    appendFixed(attributes, 2.0 / scale, 2);
    attributes += '"';
    appendPath(out, "cell-axis", attributes, d);
    d = "M";
    appendPair(d, tip.x, tip.y);
    for (const double side : {1.0, -1.0}) {
      d += 'L';
      appendFixed(d, baseX - uy * half * side, 1);
      d += ' ';
      appendFixed(d, baseY + ux * half * side, 1);
    }
    d += 'z';
    appendPath(out, "cell-axis-head", " data-axis=\"" + axisName + "\" fill=\"#2b2b2b\"", d);
    std::string label = " class=\"cell-axis-label\" text-anchor=\"middle\" dominant-baseline=\"central\" "
                        "font-style=\"italic\" font-weight=\"bold\" font-size=\"";
    appendFixed(label, 15.0 / scale, 2);
    label += '"';
    const double away = 10.0 / scale;
    std::string name;
    appendEscaped(name, axisName);
    appendText(out, static_cast<double>(tip.x) + ux * away, static_cast<double>(tip.y) + uy * away, label, name);
  }
}

/// Writes the picture through `emit`; throws before emitting anything when the report or the
/// per-atom view does not fit the frame. Stacked sheets are drawn one panel each, one under
/// another, every panel showing the same stretch of the plane.
void writePicture(const Structure& frame, const RingPercolationReport& report,
                  const RingPercolationAtoms& atoms, const RingNetworkPictureOptions& options,
                  const std::function<void(std::string_view)>& emit) {
  validateAtoms(frame, atoms);
  // A tube is drawn unrolled around its axis: seen edge-on, its two walls would lie on one another.
  // A tube's wall extends at least 2 Å whichever way it is seen (its length and its width).
  // The networks are made whole only where they can change the view: carbons within sheetGap along
  // some axis are one flat sheet seen along it, wherever the cell's faces cut it.
  const auto viewOf = [&](const Structure& s, CarbonNetworks& networks) {
    SheetProjection view = sheetProjection(s);
    if (view.normalExtent > detail::sheetGap) {
      networks = carbonNetworks(s, report, options.otherRings);
      if (view.periodic) view = sheetProjection(s, networks);
    }
    return view;
  };
  CarbonNetworks networks;
  SheetProjection frameView = viewOf(frame, networks);
  const std::optional<UnrolledTube> tube =
      frameView.normalExtent >= 2.0 ? unrolledTube(frame, report, networks) : std::nullopt;
  static constexpr const char* cellAxisNames[3] = {"a", "b", "c"};
  std::array<std::string, 3> axisLabels{"a", "b", "c"};
  if (tube) axisLabels = {"around", tube->cellAxis >= 0 ? std::string("along ") + cellAxisNames[tube->cellAxis] : "along", ""};
  const Structure& drawn = tube ? tube->frame : frame;
  CarbonNetworks drawnNetworks;
  const SheetProjection view = tube ? viewOf(drawn, drawnNetworks) : std::move(frameView);
  const CarbonNetworks& sheetNetworks = tube ? drawnNetworks : networks;
  std::string viewLine = view.periodic ? std::string("Seen along cell axis ") + cellAxisNames[view.normalAxis]
                                       : std::string("Seen along the least spread");
  if (tube)
    viewLine = (tube->cellAxis >= 0 ? std::string("Unrolled around cell axis ") + cellAxisNames[tube->cellAxis]
                                    : std::string("Unrolled around the tube's axis")) +
               ", r " + svg::fixed(tube->radius, 1) + " \xc3\x85";
  const DomainPaths paths = planDomainPaths(report, frame.atoms.size());
  const StackedSheets sheets = stackedSheets(drawn, sheetNetworks, view);
  std::vector<RingLayout> layouts;
  for (std::size_t s = 0; s < sheets.count; ++s)
    layouts.push_back(layOutRings(drawn, report, atoms, view, paths, options.otherRings, options.labels,
                                  PanelFilter{sheets, static_cast<std::int32_t>(s)}));
  // The legend counts the rings of every panel.
  RingLayout whole = sheets.count > 1 ? RingLayout{} : std::move(layouts[0]);
  if (sheets.count > 1) {
    whole.carbons = layouts[0].carbons;
    for (const RingLayout& layout : layouts) {
      whole.intactRings += layout.intactRings;
      for (const auto& [size, entry] : layout.otherRings) whole.otherRings[size].count += entry.count;
      for (const auto& [text, entry] : layout.labelCounts) {
        auto& [meaning, count] = whole.labelCounts[text];
        meaning = entry.first;
        count += entry.second;
      }
      for (std::size_t k = 0; k < 4; ++k)
        if (!layout.marked[k].empty()) whole.marked[k].push_back(layout.marked[k].front());
      whole.bounds.add({layout.bounds.minX, layout.bounds.minY});
      whole.bounds.add({layout.bounds.maxX, layout.bounds.maxY});
    }
  }
  const RingLayout& layout = whole;

  const Bounds& bounds = layout.bounds;
  long long spanX = std::max(bounds.maxX - bounds.minX, 40LL) + 2 * margin;
  long long spanY = std::max(bounds.maxY - bounds.minY, 40LL) + 2 * margin;
  // Room beyond the cell's corners for the labels of its axes, in px.
  // Room for the longest label beyond the arrow's head (15 px bold italic, centred on the line).
  std::size_t longestLabel = 1;
  for (const std::string& label : axisLabels) longestLabel = std::max(longestLabel, label.size());
  const double labelRoom =
      view.periodic ? std::max(24.0, 14.0 + 5.0 * static_cast<double>(longestLabel)) : 0.0;
  const double scale = std::min((options.width - 2.0 * labelRoom) / static_cast<double>(std::max(spanX, spanY)),
                                maxPixelsPerUnit);
  const long long labelUnits = static_cast<long long>(std::ceil(labelRoom / scale));
  spanX += 2 * labelUnits;
  spanY += 2 * labelUnits;
  const double drawWidth = static_cast<double>(spanX) * scale;
  const double drawHeight = static_cast<double>(spanY) * scale;
  // Above each panel a line naming its sheet, in px.
  const double captionHeight = sheets.count > 1 ? 26.0 : 0.0;
  const double panelsHeight = static_cast<double>(sheets.count) * (captionHeight + drawHeight);
  std::string legend;
  const double legendHeight =
      writeLegend(legend, drawWidth + 16.0, report, paths, layout, view, scale, options.title, sheets.count,
                  viewLine, tube ? "Tube's wall, unrolled" : "Periodic cell", options.intactRule);
  const double height = std::max(panelsHeight, legendHeight);

  std::string out;
  svg::appendPrologue(out, drawWidth + legendWidth, height);
  for (std::size_t s = 0; s < sheets.count; ++s) {
    const RingLayout& panel = sheets.count > 1 ? layouts[s] : layout;
    const double top = static_cast<double>(s) * (captionHeight + drawHeight) + captionHeight;
    if (sheets.count > 1) {
      // Lowest along the normal first: the panels go from the far sheet to the near one.
      std::string caption = "Sheet " + integerText(static_cast<std::int64_t>(s + 1)) + " of " +
                            integerText(static_cast<std::int64_t>(sheets.count)) + ", " +
                            svg::fixed(sheets.height[s], 1) + " \xc3\x85 along " +
                            (view.periodic ? std::string("cell axis ") + cellAxisNames[view.normalAxis]
                                           : std::string("the normal"));
      appendText(out, 12.0, top - 8.0, " class=\"sheet-caption\" font-weight=\"bold\" font-size=\"13\" fill=\"#333\"",
                 caption);
    }
    // The drawing, in tenths of an ångström.
    out += "<svg class=\"drawing\" x=\"0\" y=\"";
    if (sheets.count > 1) {
      appendFixed(out, top, 1);
    } else {
      out += '0';
    }
    out += "\" width=\"";
    appendFixed(out, drawWidth, 1);
    out += "\" height=\"";
    appendFixed(out, drawHeight, 1);
    out += "\" viewBox=\"";
    appendInteger(out, bounds.minX - margin - labelUnits);
    out += ' ';
    appendInteger(out, bounds.minY - margin - labelUnits);
    out += ' ';
    appendInteger(out, spanX);
    out += ' ';
    appendInteger(out, spanY);
    out += "\" stroke-linejoin=\"round\">\n";
    emit(out);
    out.clear();
    writeRingPaths(emit, report, paths, panel);
    for (const auto& [size, entry] : panel.otherRings) {
      // Outlines keep one width on screen (2.5 px), over the hexagons, on a white halo that keeps
      // them apart from any fill beneath.
      std::string halo = " fill=\"none\" stroke=\"#fff\" stroke-width=\"";
      appendFixed(halo, 5.0 / scale, 2);
      halo += '"';
      appendPath(out, "ring-halo", halo, entry.d);
      appendPath(out, "rings other-size",
                 " data-size=\"" + integerText(static_cast<std::int64_t>(size)) + '"' +
                     ringSizeStroke(size, 2.5, 1.0 / scale),
                 entry.d);
      if (entry.centres.empty()) continue;
      const std::string label = haloTextAttributes("ring-size-label", 2.5 / scale, 11.0 / scale);
      for (const Grid& centre : entry.centres)
        appendText(out, static_cast<double>(centre.x), static_cast<double>(centre.y), label,
                   integerText(static_cast<std::int64_t>(size)));
    }
    if (!panel.labels.empty()) {
      const std::string label = haloTextAttributes("defect-label", 3.0 / scale, 12.0 / scale);
      for (const auto& [centre, k] : panel.labels) {
        std::string text;
        appendEscaped(text, options.labels[k].text);
        appendText(out, static_cast<double>(centre.x), static_cast<double>(centre.y), label, text);
      }
    }
    if (!panel.cellPath.empty()) {
      // The outline keeps one width on screen (1.5 px, dashes of 8 and 5 px) whatever the frame's size.
      std::string attributes = " fill=\"none\" stroke=\"#000\" stroke-width=\"";
      appendFixed(attributes, 1.5 / scale, 2);
      attributes += "\" stroke-dasharray=\"";
      appendFixed(attributes, 8.0 / scale, 2);
      attributes += ' ';
      appendFixed(attributes, 5.0 / scale, 2);
      attributes += '"';
      appendPath(out, "cell", attributes, panel.cellPath);
      appendCellAxes(out, view, scale, axisLabels);
    }
    out += "</svg>\n";
  }

  if (layout.carbons == 0 || report.rings.empty()) {
    appendText(out, drawWidth / 2.0, std::min(drawHeight, height) / 2.0,
               " class=\"message\" text-anchor=\"middle\" font-size=\"18\" fill=\"#444\"",
               layout.carbons == 0 ? "No carbon in this frame." : "No six-membered carbon rings in this frame.");
  }
  out += legend;
  out += "</svg>\n";
  emit(out);
}

}  // namespace

std::vector<RingLabel> defectLabels(const RingDefects& defects, const RingStatistics& rings) {
  std::vector<RingLabel> labels;
  for (const RingDefect& defect : defects.defects) {
    const auto kind = static_cast<std::size_t>(defect.kind) - 1;
    const auto ring = rings.ring(static_cast<std::size_t>(defect.rings.front()));
    labels.push_back({std::string(ringDefectLabels[kind]), std::string(ringDefectNames[kind]), {ring.begin(), ring.end()}});
  }
  return labels;
}

std::string ringNetworkSvg(const Structure& frame, const RingPercolationReport& report,
                           const RingPercolationAtoms& atoms, const RingNetworkPictureOptions& options) {
  std::string picture;
  // About 40 bytes a ring and 14 a marked atom: reserving once spares the copies of regrowth.
  picture.reserve(48 * report.rings.size() + 8 * frame.atoms.size() + 8192);
  writePicture(frame, report, atoms, options, [&](std::string_view text) { picture.append(text); });
  return picture;
}

void writeRingNetworkSvg(std::ostream& out, const Structure& frame, const RingPercolationReport& report,
                         const RingPercolationAtoms& atoms, const RingNetworkPictureOptions& options) {
  writePicture(frame, report, atoms, options, [&](std::string_view text) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
}

}  // namespace tarvelo::core
