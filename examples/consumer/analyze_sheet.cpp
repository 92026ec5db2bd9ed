/*
 * Builds one graphene oxide sheet from fixed options, analyses its rings and prints the result as
 * a single line.
 */
#include <tarvelo/analysis/ring_percolation.hpp>
#include <tarvelo/grapheneoxide/graphene_oxide_builder.hpp>

#include <cstdio>
#include <exception>

int main() {
  namespace core = tarvelo::core;
  // A failure that derives from std::exception goes to stderr with exit status 1, so stdout
  // carries only the summary.
  try {
    core::GrapheneOxideOptions options;
    options.rectangularCell = true;
    options.repeatsA = 6;
    options.repeatsB = 4;
    options.kindCoverage = {0.05, 0.05, 0.0, 0.0};
    options.seed = 7;
    const core::Structure sheet = core::buildGrapheneOxide(options);
    const core::RingPercolationReport report = core::analyzeRingPercolation(sheet);
    // The casts make the three percolation flags match %d; %zu matches the container sizes.
    std::printf("atoms %zu rings %zu domains %zu intact %.4f sp2 %.4f percolates %d %d %d\n",
                sheet.atoms.size(), report.rings.size(), report.domains.size(), report.intactFraction,
                report.sp2Fraction, static_cast<int>(report.percolates[0]),
                static_cast<int>(report.percolates[1]), static_cast<int>(report.percolates[2]));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "analyze_sheet: %s\n", error.what());
    return 1;
  }
}
