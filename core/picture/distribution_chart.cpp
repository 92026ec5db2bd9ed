/*
 * Draws up to three histograms as one SVG string, stacked on a canvas of fixed width. The public
 * function sets the canvas height, writes the prologue and optional title, then has each panel
 * append its own group to the same string, so the order of calls is the drawing order. A panel
 * scales its bins across the plot's width and its counts up to a rounded ceiling, and neither
 * scale is shared between panels.
 */
#include "tarvelo/picture/distribution_chart.hpp"

#include "tarvelo/picture/detail/chart_axes.hpp"
#include "tarvelo/picture/detail/svg_text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvelo::core {
namespace {

namespace svg = detail::svg;
using svg::appendFixed;
using svg::appendLine;
using svg::appendText;

constexpr double width = 760.0;
constexpr double plotLeft = 80.0;
constexpr double plotRight = 730.0;
constexpr double panelHeight = 180.0;
// Holds the tick labels 19 below the axis and the axis label 40 below it, so a smaller gap runs
// them into the next panel.
constexpr double panelGap = 70.0;
constexpr const char* barColour = "#0072b2";

struct Panel {
  const char* name;   ///< class
  const char* label;  ///< of the x axis
  // Borrowed from the caller's distributions and dereferenced unchecked, so it must not be null.
  const Histogram* histogram;
  bool whole;  ///< ticks at whole numbers
};

void appendPanel(std::string& out, const Panel& panel, double top) {
  const Histogram& h = *panel.histogram;
  const double bottom = top + panelHeight;
  // Without bins the range falls back to 0 to 1, which keeps the divisor in xOf above zero and
  // still gives the axis ticks.
  const double low = h.counts.empty() ? 0.0 : h.binStart(0);
  const double high = h.counts.empty() ? 1.0 : h.binEnd(h.counts.size() - 1);
  auto xOf = [&](double value) { return plotLeft + (value - low) / (high - low) * (plotRight - plotLeft); };
  std::int64_t most = 0;
  for (const std::int64_t c : h.counts) most = std::max(most, c);
  const double countStep = svg::tickStep(static_cast<double>(std::max<std::int64_t>(most, 1)), true);
  // Rounds up to a whole number of steps: a highest count of 37 with a step of 10 gives 40. Taking
  // at least 1 keeps yOf from dividing by zero when every bin is empty.
  const double ceiling = std::ceil(static_cast<double>(std::max<std::int64_t>(most, 1)) / countStep) * countStep;
  auto yOf = [&](double count) { return bottom - count / ceiling * panelHeight; };

  out += std::string("<g class=\"panel ") + panel.name + "\">\n";
  for (int t = 0; t * countStep <= ceiling + 1e-9; ++t) {
    const double y = yOf(t * countStep);
    if (t > 0) appendLine(out, plotLeft, y, plotRight, y, " stroke=\"#e3e3e3\"");
    appendLine(out, plotLeft - 5.0, y, plotLeft, y, " stroke=\"#000\"");
    appendText(out, plotLeft - 8.0, y + 4.5, " class=\"tick\" text-anchor=\"end\"", svg::fixed(t * countStep, 0));
  }
  // Bars first, so that the axes lie on them.
  std::string d;
  for (std::size_t k = 0; k < h.counts.size(); ++k) {
    // Skipping empty bins leaves d empty when nothing was counted, which is what selects the
    // message below.
    if (h.counts[k] == 0) continue;
    const double x0 = xOf(h.binStart(k)), x1 = xOf(h.binEnd(k));
    d += 'M';
    svg::appendPoint(d, x0, bottom);
    d += 'V';
    appendFixed(d, yOf(static_cast<double>(h.counts[k])), 1);
    d += 'H';
    // At least 0.5 wide, so that very narrow bins still show.
    appendFixed(d, std::max(x1, x0 + 0.5), 1);
    d += 'V';
    appendFixed(d, bottom, 1);
    d += 'z';
  }
  if (!d.empty()) out += std::string("<path class=\"bars\" fill=\"") + barColour + "\" d=\"" + d + "\"/>\n";
  else
    appendText(out, (plotLeft + plotRight) / 2.0, (top + bottom) / 2.0,
               " class=\"message\" text-anchor=\"middle\" font-size=\"14\" fill=\"#444\"", "Nothing counted.");
  appendLine(out, plotLeft, top, plotLeft, bottom, " class=\"axis y\" stroke=\"#000\"");
  appendLine(out, plotLeft, bottom, plotRight, bottom, " class=\"axis x\" stroke=\"#000\"");
  const double step = svg::tickStep(high - low, panel.whole);
  // A step of 0.05 has a logarithm of about -1.3, floored to -2, hence two decimals; a step of 20
  // clamps to none. The small addend stops rounding error from giving 0.1 a second decimal.
  const int decimals = panel.whole ? 0 : std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 6);
  // The first multiple of the step inside the range: 1.32 with a step of 0.05 gives 1.35.
  const double firstTick = std::ceil(low / step - 1e-9) * step;
  for (int t = 0; t < 40 && firstTick + t * step <= high + 1e-9; ++t) {
    const double x = xOf(firstTick + t * step);
    appendLine(out, x, bottom, x, bottom + 5.0, " stroke=\"#000\"");
    appendText(out, x, bottom + 19.0, " class=\"tick\" text-anchor=\"middle\"", svg::fixed(firstTick + t * step, decimals));
  }
  appendText(out, (plotLeft + plotRight) / 2.0, bottom + 40.0, " class=\"label\" text-anchor=\"middle\"", panel.label);
  std::string label = "<text class=\"label\" text-anchor=\"middle\" transform=\"translate(22 ";
  appendFixed(label, (top + bottom) / 2.0, 1);
  label += ") rotate(-90)\">Count</text>\n";
  out += label;
  out += "</g>\n";
}

}  // namespace

std::string bondDistributionsSvg(const BondDistributions& distributions, const DistributionChartOptions& options) {
  const Panel panels[3] = {
      {"bond-length", "C\u2013C bond length (\u00c5)", &distributions.bondLengths, false},
      {"bond-angle", "C\u2013C\u2013C bond angle (\u00b0)", &distributions.bondAngles, true},
      {"coordination", "Bonds per carbon", &distributions.coordination, true},
  };
  const double firstTop = options.title.empty() ? 24.0 : 52.0;
  // The gap under the last panel is kept for its labels, giving 802 with a title and 774 without.
  const double height = firstTop + 3 * (panelHeight + panelGap);
  std::string out;
  svg::appendPrologue(out, width, height);
  if (!options.title.empty()) {
    std::string title;
    // Escaped first, so that an ampersand or angle bracket in the title cannot break the markup.
    svg::appendEscaped(title, options.title);
    appendText(out, plotLeft, 28.0, " font-weight=\"bold\" font-size=\"15\"", title);
  }
  for (int k = 0; k < 3; ++k) appendPanel(out, panels[k], firstTop + k * (panelHeight + panelGap));
  out += "</svg>\n";
  return out;
}

}  // namespace tarvelo::core
