/*
 * Draws the course of a run as one SVG text, from one point per frame. The layout is settled
 * first, since the prologue needs the full height; then come the fraction lines, a band marking
 * the percolating frames, an optional axis of ring and defect counts, and the legend. All panels
 * share one x mapping, chosen from time, timestep or frame index for the whole set of points, so a
 * frame stands at the same x in each. The helpers above the main function choose that abscissa and
 * the ring series with their strokes.
 */
#include "tarvelo/picture/course_chart.hpp"

#include "tarvelo/analysis/ring_defects.hpp"

#include "tarvelo/picture/detail/chart_axes.hpp"
#include "tarvelo/picture/detail/svg_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tarvelo::core {
namespace {

namespace svg = detail::svg;
using svg::appendFixed;
using svg::appendLine;
using svg::appendPoint;
using svg::appendText;
using svg::tickStep;

// The 300 units between plotRight and width hold the legends, and the strip left of plotLeft holds
// tick labels and rotated axis titles.
constexpr double plotLeft = 72.0;
constexpr double plotRight = 700.0;
constexpr double plotHeight = 300.0;
constexpr double width = 1000.0;
constexpr double rowHeight = 16.0;

// One line of the fraction plot. The value getters are lambdas without captures, so they convert
// to plain function pointers and the table can be constexpr.
struct Series {
  const char* name;
  const char* label;
  const char* colour;
  const char* dashes;  ///< stroke-dasharray; empty = solid: lines on one another still tell apart
  double (*value)(const CoursePoint&);
};
// The order matters: courseChartSvg draws a leading part of this table, so the series that may be
// left out has to stay last.
constexpr Series series[4] = {
    {"intact-fraction", "Intact fraction", "#1f5fbf", "", [](const CoursePoint& p) { return p.intactFraction; }},
    {"sp2-fraction", "sp2 fraction", "#e67e00", "10 5", [](const CoursePoint& p) { return p.sp2Fraction; }},
    {"largest-domain-share", "Largest domain's share of rings", "#2ca02c", "2 4",
     [](const CoursePoint& p) { return p.largestDomainShare; }},
    // Drawn only when every frame has a chemistry census.
    {"sp3-share", "sp3 share of carbons", "#444444", "8 3 2 3", [](const CoursePoint& p) { return p.sp3Share.value_or(0.0); }},
};

std::string dashAttribute(const Series& s) {
  return *s.dashes == '\0' ? std::string() : std::string(" stroke-dasharray=\"") + s.dashes + '"';
}

/// What the x axis shows: the time when every point has one, else the timestep when every point
/// has one, else the frame index.
enum class Abscissa { frame, timestep, time };

// The empty case must come first, because all_of is true for no points and would choose time. A
// single point without a finite time moves the whole chart to timesteps or frames, so units are
// never mixed on one axis.
Abscissa abscissaOf(const std::vector<CoursePoint>& points) {
  if (points.empty()) return Abscissa::frame;
  if (std::all_of(points.begin(), points.end(), [](const CoursePoint& p) { return p.time && std::isfinite(*p.time); }))
    return Abscissa::time;
  if (std::all_of(points.begin(), points.end(), [](const CoursePoint& p) { return p.timestep.has_value(); }))
    return Abscissa::timestep;
  return Abscissa::frame;
}

// Reads the optionals unchecked, so kind must come from abscissaOf over a set of points that
// includes p.
double abscissa(Abscissa kind, const CoursePoint& p) {
  switch (kind) {
    case Abscissa::time: return *p.time;
    case Abscissa::timestep: return static_cast<double>(*p.timestep);
    case Abscissa::frame: break;
  }
  return static_cast<double>(p.frame);
}
constexpr const char* percolationColour = "#8e44ad";
constexpr const char* axisNames[3] = {"a", "b", "c"};

// The ring axis below the percolation rows.
constexpr double ringPlotHeight = 200.0;
constexpr double ringLegendRow = 20.0;
/// Okabe and Ito's colours, black last; after seven series they come round again with dashes.
constexpr const char* ringColours[7] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7", "#d55e00", "#56b4e9", "#000000"};
// Indexed by the same k as ringDefectNames and defectCounts, so the order of the three has to
// agree.
constexpr const char* defectClasses[4] = {"stone-wales", "divacancy-585", "divacancy-555777", "vacancy-59"};

/// One line of the ring axis: a ring size or a defect kind.
struct RingSeries {
  std::string name;   ///< class
  std::string label;  ///< legend
  // A pointer to member lets ring sizes and defect kinds go through the same counting and drawing
  // code.
  std::vector<std::int64_t> CoursePoint::*counts;
  std::size_t index;  ///< into the counts
  bool dashed;
};

// Points may carry count lists of different lengths; an entry past the end of a point's list
// counts as zero.
std::int64_t countOf(const CoursePoint& p, const RingSeries& s) {
  const std::vector<std::int64_t>& counts = p.*s.counts;
  return s.index < counts.size() ? counts[s.index] : 0;
}

/// The ring sizes other than six that some point has rings of, then the defects some point has.
std::vector<RingSeries> ringSeriesOf(const std::vector<CoursePoint>& points) {
  // The longest list of any point sets the range, so a size that only a late frame reaches is
  // still found.
  std::size_t sizes = 0, kinds = 0;
  for (const CoursePoint& p : points) {
    sizes = std::max(sizes, p.ringSizeCounts.size());
    kinds = std::max(kinds, p.defectCounts.size());
  }
  std::vector<RingSeries> out;
  auto occurs = [&](const RingSeries& s) {
    return std::any_of(points.begin(), points.end(), [&](const CoursePoint& p) { return countOf(p, s) > 0; });
  };
  // Entry k counts rings of k + 3 atoms: k = 0 is the three-ring and k = 3 the six-ring, which is
  // passed over.
  for (std::size_t k = 0; k < sizes; ++k) {
    if (k + 3 == 6) continue;
    RingSeries s{"rings-" + std::to_string(k + 3), std::to_string(k + 3) + "-rings", &CoursePoint::ringSizeCounts,
                 k, false};
    if (occurs(s)) out.push_back(std::move(s));
  }
  // The limit of 4 keeps k inside defectClasses when a point brings more kinds than there are
  // names here.
  for (std::size_t k = 0; k < std::min<std::size_t>(kinds, 4); ++k) {
    RingSeries s{defectClasses[k], std::string(ringDefectNames[k]), &CoursePoint::defectCounts, k, true};
    if (occurs(s)) out.push_back(std::move(s));
  }
  return out;
}

/// The stroke of series i: its colour, and a dash pattern that tells it from its neighbours when
/// lines lie on one another (ring sizes solid, dashed and dotted in turn), dash-dotted for defects.
std::string ringStroke(const RingSeries& s, std::size_t i) {
  // Colours repeat every 7 series and size dashes every 3, so for ring sizes a pair returns only
  // after 21: series 0 and 7 share #0072b2, but 0 is solid and 7 has "9 4". The index is the place
  // in the drawn list, not the ring size, so a size can change colour between charts.
  static constexpr const char* sizeDashes[3] = {"", "9 4", "2 3"};
  std::string stroke = std::string(" stroke=\"") + ringColours[i % 7] + "\"";
  const char* dashes = s.dashed ? "12 4 2 4" : sizeDashes[i % 3];
  if (*dashes != '\0') stroke += std::string(" stroke-dasharray=\"") + dashes + '"';
  return stroke;
}

}  // namespace

std::string courseChartSvg(const std::vector<CoursePoint>& points, const CourseChartOptions& options) {
  // An axis gets a percolation row if it is periodic in at least one frame, even when no frame
  // percolates along it.
  std::array<bool, 3> shownAxes{false, false, false};
  for (const CoursePoint& p : points)
    for (std::size_t k = 0; k < 3; ++k) shownAxes[k] = shownAxes[k] || p.periodic[k];
  const int rows =
      static_cast<int>(shownAxes[0]) + static_cast<int>(shownAxes[1]) + static_cast<int>(shownAxes[2]);

  const double plotTop = options.title.empty() ? 24.0 : 48.0;
  const double plotBottom = plotTop + plotHeight;
  // The gap of 62 holds the tick labels at 19 and the axis title at 40 below the plot, then the
  // band's own heading at 54.
  const double bandTop = plotBottom + 62.0;
  // Ring size lists alone decide whether this axis appears; defect counts without them do not
  // bring it up.
  const bool ringAxis = std::any_of(points.begin(), points.end(), [](const CoursePoint& p) {
    return !p.ringSizeCounts.empty();
  });
  const std::vector<RingSeries> ringSeries = ringAxis ? ringSeriesOf(points) : std::vector<RingSeries>{};
  // At least one row's height is kept when no axis is periodic. Without title and ring axis,
  // plotBottom is 324, bandTop 386 and the height 386 + 16 + 20 = 422.
  const double ringTop = bandTop + std::max(rows, 1) * rowHeight + 40.0;
  const double ringBottom = ringTop + ringPlotHeight;
  // The legend beside the ring axis may be taller than the axis. The axis needs 262 below ringTop;
  // 12 series need 254, but 13 need 274 and then set the height.
  const double height =
      ringAxis ? std::max(ringBottom + 62.0, ringTop + 14.0 + static_cast<double>(ringSeries.size()) * ringLegendRow)
               : bandTop + std::max(rows, 1) * rowHeight + 20.0;

  const Abscissa kind = abscissaOf(points);
  const bool whole = kind != Abscissa::time;
  auto xValue = [&](const CoursePoint& p) { return abscissa(kind, p); };
  // With no points the range stays 0 to 1, so the empty chart still gets axes and ticks.
  double first = 0.0, last = 1.0;
  if (!points.empty()) {
    first = last = xValue(points.front());
    for (const CoursePoint& p : points) first = std::min(first, xValue(p)), last = std::max(last, xValue(p));
  }
  // Widens a range without extent, which would make xOf divide by zero. A lone frame 7 gives 6.5
  // to 7.5; a lone time of 20 has half = 1 and gives 19 to 21.
  if (whole ? last - first < 1.0 : !(last > first)) {
    // One time: a span around it of its own size, or of one.
    const double half = whole || first == 0.0 ? 0.5 : std::abs(first) * 0.05;
    first -= half, last += half;
  }
  // Keeps the first and last points off the plot's edges: frames 0 to 100 map from -2 to 102,
  // which puts frame 0 near x = 84 instead of 72.
  const double pad = (last - first) * 0.02;
  const double low = first - pad, high = last + pad;
  auto xOf = [&](double frame) { return plotLeft + (frame - low) / (high - low) * (plotRight - plotLeft); };
  // SVG y grows downwards, so values are subtracted from the bottom. NaN has to be caught before
  // std::clamp, which would pass it on into the path; infinities are drawn at 0 too, not at 1.
  auto yOf = [&](double value) {
    if (!std::isfinite(value)) value = 0.0;
    return plotBottom - std::clamp(value, 0.0, 1.0) * plotHeight;
  };

  std::string out;
  out.reserve(4096 + points.size() * 60);
  svg::appendPrologue(out, width, height);
  if (!options.title.empty()) {
    std::string title;
    // The title is the caller's text, so characters such as < and & have to be escaped to keep the
    // SVG well formed.
    svg::appendEscaped(title, options.title);
    appendText(out, plotLeft, 28.0, " font-weight=\"bold\" font-size=\"15\"", title);
  }

  // Grid, y axis and its ticks.
  out += "<g class=\"y-axis\">\n";
  // Each tick is computed from a whole counter, so no rounding error adds up on the way to 1.0.
  // The zero tick has no grid line, as the x axis lies there.
  for (int t = 0; t <= 5; ++t) {
    const double value = t * 0.2;
    const double y = yOf(value);
    if (t > 0) appendLine(out, plotLeft, y, plotRight, y, " stroke=\"#e3e3e3\"");
    appendLine(out, plotLeft - 5.0, y, plotLeft, y, " stroke=\"#000\"");
    appendText(out, plotLeft - 8.0, y + 4.5, " class=\"tick\" text-anchor=\"end\"", svg::fixed(value, 1));
  }
  appendLine(out, plotLeft, plotTop, plotLeft, plotBottom, " class=\"axis y\" stroke=\"#000\"");
  std::string label = "<text class=\"label\" text-anchor=\"middle\" transform=\"translate(20 ";
  appendFixed(label, (plotTop + plotBottom) / 2.0, 1);
  label += ") rotate(-90)\">Fraction</text>\n";
  out += label;
  out += "</g>\n";

  // X axis and its ticks: whole numbers for frames and timesteps, as many decimals as the step
  // needs for times.
  out += "<g class=\"x-axis\">\n";
  appendLine(out, plotLeft, plotBottom, plotRight, plotBottom, " class=\"axis x\" stroke=\"#000\"");
  // In doubles: frame numbers near the end of the integer range must not overflow a counter.
  const double step = tickStep(last - first, whole);
  // A step of 0.05 has log10 of about -1.3, floor -2, so two decimals; a step of 20 would give -1
  // and is clamped to 0. The 1e-9 keeps a power of ten such as 0.1 from falling to the next lower
  // whole number through rounding.
  const int decimals = whole ? 0 : std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 12);
  // The first multiple of the step that is not below low: with low = 6.48 and a step of 1 this is
  // 7.
  const double firstTick = std::ceil(low / step) * step;
  // The limit of 20 bounds the loop whatever the step; ticks may also fall in the padding beyond
  // the data.
  for (int t = 0; t < 20 && firstTick + t * step <= high; ++t) {
    const double f = firstTick + t * step;
    const double x = xOf(f);
    appendLine(out, x, plotBottom, x, plotBottom + 5.0, " stroke=\"#000\"");
    appendText(out, x, plotBottom + 19.0, " class=\"tick\" text-anchor=\"middle\"", svg::fixed(f, decimals));
  }
  appendText(out, (plotLeft + plotRight) / 2.0, plotBottom + 40.0, " class=\"label\" text-anchor=\"middle\"",
             kind == Abscissa::time ? "Time" : kind == Abscissa::timestep ? "Timestep" : "Frame");
  out += "</g>\n";

  if (points.empty()) {
    appendText(out, (plotLeft + plotRight) / 2.0, (plotTop + plotBottom) / 2.0,
               " class=\"message\" text-anchor=\"middle\" font-size=\"18\" fill=\"#444\"",
               "No frames to chart.");
  }

  // The series, markers on them while they stay apart.
  const bool markers = !points.empty() && points.size() <= 80;
  // Every frame needs a value, as the getter turns a missing one into 0.0, which would look like a
  // measured zero in the line.
  const bool sp3 = !points.empty() && std::all_of(points.begin(), points.end(), [](const CoursePoint& p) {
    return p.sp3Share.has_value();
  });
  const std::size_t shownSeries = sp3 ? 4 : 3;
  for (const Series& s : std::span(series, shownSeries)) {
    if (points.empty()) break;
    std::string d = "M";
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) d += 'L';
      appendPoint(d, xOf(xValue(points[i])), yOf(s.value(points[i])));
    }
    out += std::string("<path class=\"series ") + s.name + "\" fill=\"none\" stroke=\"" + s.colour +
           "\" stroke-width=\"2\" stroke-linejoin=\"round\"" + dashAttribute(s) + " d=\"" + d + "\"/>\n";
    if (markers) {
      // Each marker is a zero-length stroke whose round caps make a dot as wide as the stroke, so
      // one path element holds the dots of a whole series. With a single point the dot is all
      // there is to see, since its line has no length.
      std::string dots;
      for (const CoursePoint& p : points) {
        dots += 'M';
        appendPoint(dots, xOf(xValue(p)), yOf(s.value(p)));
        dots += "h0";
      }
      out += std::string("<path class=\"markers ") + s.name + "\" fill=\"none\" stroke=\"" + s.colour +
             "\" stroke-width=\"6\" stroke-linecap=\"round\" d=\"" + dots + "\"/>\n";
    }
  }

  // Percolation: one row per axis periodic in some frame, a mark at each frame percolating along it.
  out += "<g class=\"percolation\">\n";
  appendText(out, plotLeft, bandTop - 8.0, " font-size=\"12\" fill=\"#333\"",
             rows > 0 ? "Percolates along" : "No periodic axis: no percolation");
  // A mark is as wide as one frame, or (times and timesteps) as the closest two points lie apart.
  double unit = 1.0;
  // Starts from the full range, which remains when there is just one distinct x. Equal values are
  // passed over, as their gap of zero would shrink every mark to the minimum. Times 0, 10 and 30
  // give a unit of 10.
  if (kind != Abscissa::frame) {
    std::vector<double> xs;
    for (const CoursePoint& p : points) xs.push_back(xValue(p));
    std::sort(xs.begin(), xs.end());
    unit = high - low;
    for (std::size_t i = 1; i < xs.size(); ++i)
      if (xs[i] > xs[i - 1]) unit = std::min(unit, xs[i] - xs[i - 1]);
  }
  const double frameWidth = unit * (plotRight - plotLeft) / (high - low);
  // Frames 0 to 100 give 628 / 104, about 6 wide. The lower bound keeps marks visible in long
  // runs, the upper keeps them narrow in short ones.
  const double markWidth = std::clamp(frameWidth, 1.5, 14.0);
  double rowY = bandTop;
  for (std::size_t k = 0; k < 3; ++k) {
    if (!shownAxes[k]) continue;
    appendText(out, plotLeft - 8.0, rowY + 12.0, " text-anchor=\"end\"", axisNames[k]);
    out += "<rect x=\"";
    appendFixed(out, plotLeft, 1);
    out += "\" y=\"";
    appendFixed(out, rowY + 2.0, 1);
    out += "\" width=\"";
    appendFixed(out, plotRight - plotLeft, 1);
    out += "\" height=\"12\" fill=\"#f2f2f2\"/>\n";
    std::string d;
    for (const CoursePoint& p : points) {
      if (!p.percolates[k]) continue;
      // A closed rectangle centred on the point's x, as high as the grey strip behind it. All
      // marks of an axis are gathered in one path.
      d += 'M';
      appendPoint(d, xOf(xValue(p)) - markWidth / 2.0, rowY + 2.0);
      d += 'h';
      appendFixed(d, markWidth, 1);
      d += "v12h";
      appendFixed(d, -markWidth, 1);
      d += 'z';
    }
    if (!d.empty())
      out += std::string("<path class=\"percolates ") + axisNames[k] + "\" fill=\"" + percolationColour +
             "\" d=\"" + d + "\"/>\n";
    rowY += rowHeight;
  }
  out += "</g>\n";

  if (ringAxis) {
    // The largest count among the drawn series only, so the six-rings, usually far more numerous,
    // do not flatten the other lines.
    std::int64_t most = 0;
    for (const CoursePoint& p : points)
      for (const RingSeries& s : ringSeries) most = std::max(most, countOf(p, s));
    const double countStep = tickStep(static_cast<double>(std::max<std::int64_t>(most, 1)), true);
    // Rounded up to a whole step so that the highest line fits: a maximum of 23 with a step of 5
    // gives 25. Taking at least 1 keeps top above zero, by which yCount divides.
    const double top = std::ceil(static_cast<double>(std::max<std::int64_t>(most, 1)) / countStep) * countStep;
    auto yCount = [&](double count) { return ringBottom - count / top * ringPlotHeight; };
    out += "<g class=\"ring-axis\">\n";
    // The small allowance keeps the topmost tick from being lost to rounding.
    for (int t = 0; t * countStep <= top + 1e-9; ++t) {
      const double y = yCount(t * countStep);
      if (t > 0) appendLine(out, plotLeft, y, plotRight, y, " stroke=\"#e3e3e3\"");
      appendLine(out, plotLeft - 5.0, y, plotLeft, y, " stroke=\"#000\"");
      appendText(out, plotLeft - 8.0, y + 4.5, " class=\"tick\" text-anchor=\"end\"", svg::fixed(t * countStep, 0));
    }
    appendLine(out, plotLeft, ringTop, plotLeft, ringBottom, " class=\"axis y\" stroke=\"#000\"");
    appendLine(out, plotLeft, ringBottom, plotRight, ringBottom, " class=\"axis x\" stroke=\"#000\"");
    // Repeats the ticks of the upper plot from the same firstTick, step and decimals, so both axes
    // line up.
    for (int t = 0; t < 20 && firstTick + t * step <= high; ++t) {
      const double x = xOf(firstTick + t * step);
      appendLine(out, x, ringBottom, x, ringBottom + 5.0, " stroke=\"#000\"");
      appendText(out, x, ringBottom + 19.0, " class=\"tick\" text-anchor=\"middle\"",
                 svg::fixed(firstTick + t * step, decimals));
    }
    appendText(out, (plotLeft + plotRight) / 2.0, ringBottom + 40.0, " class=\"label\" text-anchor=\"middle\"",
               kind == Abscissa::time ? "Time" : kind == Abscissa::timestep ? "Timestep" : "Frame");
    std::string ringLabel = "<text class=\"label\" text-anchor=\"middle\" transform=\"translate(20 ";
    appendFixed(ringLabel, (ringTop + ringBottom) / 2.0, 1);
    ringLabel += ") rotate(-90)\">Rings and defects</text>\n";
    out += ringLabel;
    if (ringSeries.empty())
      appendText(out, (plotLeft + plotRight) / 2.0, (ringTop + ringBottom) / 2.0,
                 " class=\"message\" text-anchor=\"middle\" font-size=\"14\" fill=\"#444\"",
                 "Only six-membered rings and no defects.");
    for (std::size_t i = 0; i < ringSeries.size(); ++i) {
      const RingSeries& s = ringSeries[i];
      // Every point adds a vertex, with zero where it has no count, so the line spans the whole
      // course.
      std::string d = "M";
      for (std::size_t j = 0; j < points.size(); ++j) {
        if (j > 0) d += 'L';
        appendPoint(d, xOf(xValue(points[j])), yCount(static_cast<double>(countOf(points[j], s))));
      }
      out += "<path class=\"series " + s.name + "\" fill=\"none\"" + ringStroke(s, i) +
             " stroke-width=\"2\" stroke-linejoin=\"round\" d=\"" + d + "\"/>\n";
    }
    const double rx = plotRight + 24.0;
    double ry = ringTop + 14.0;
    for (std::size_t i = 0; i < ringSeries.size(); ++i) {
      // The index has to be the one used for the line itself, or the sample would show another
      // colour or dash.
      appendLine(out, rx, ry - 4.5, rx + 24.0, ry - 4.5, (ringStroke(ringSeries[i], i) + " stroke-width=\"2.5\"").c_str());
      appendText(out, rx + 32.0, ry, "", ringSeries[i].label);
      ry += ringLegendRow;
    }
    out += "</g>\n";
  }

  // Legend.
  out += "<g class=\"legend\">\n";
  const double lx = plotRight + 24.0;
  double ly = plotTop + 14.0;
  // Goes over the same leading part of the table as the drawing loop, so the sp3 entry appears
  // only with its line. The legend is written even when there are no points.
  for (const Series& s : std::span(series, shownSeries)) {
    appendLine(out, lx, ly - 4.5, lx + 24.0, ly - 4.5,
               (std::string(" stroke=\"") + s.colour + "\" stroke-width=\"2.5\"" + dashAttribute(s)).c_str());
    appendText(out, lx + 32.0, ly, "", s.label);
    ly += 22.0;
  }
  out += "<rect x=\"";
  // Centres the 12 wide swatch under the 24 wide line samples: 6 is left free on either side.
  appendFixed(out, lx + 6.0, 1);
  out += "\" y=\"";
  appendFixed(out, ly - 11.0, 1);
  out += std::string("\" width=\"12\" height=\"12\" fill=\"") + percolationColour + "\"/>\n";
  appendText(out, lx + 32.0, ly, "", "Percolating frame");
  out += "</g>\n</svg>\n";
  return out;
}

// The whole text is built in memory before the stream receives any of it.
void writeCourseChartSvg(std::ostream& out, const std::vector<CoursePoint>& points,
                         const CourseChartOptions& options) {
  out << courseChartSvg(points, options);
}

}  // namespace tarvelo::core
