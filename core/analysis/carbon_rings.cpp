/*
 * Rejects a carbon graph whose edges point outside its own lists, then passes it to the shared
 * ring search. The check runs first, so the search only receives neighbour indices that are in
 * range.
 */
#include "tarvelo/analysis/carbon_rings.hpp"

#include "tarvelo/analysis/detail/ring_search.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <string>

namespace tarvelo::core {
namespace {

/// Throws for a graph that names an atom it has no list for.
void checkNeighbours(const CarbonGraph& graph) {
  const std::size_t n = graph.size();
  // The negative test precedes the cast to an unsigned index.
  for (std::size_t a = 0; a < n; ++a)
    for (const CarbonEdge& e : graph[a])
      if (e.neighbour < 0 || static_cast<std::size_t>(e.neighbour) >= n)
        detail::fail("The carbon graph bonds atom " + std::to_string(a) + " to atom " +
                     std::to_string(e.neighbour) + ", but it has lists for " + std::to_string(n) +
                     " atoms only.");
}

}  // namespace

std::vector<CarbonRing> findCarbonRings(const CarbonGraph& graph) {
  checkNeighbours(graph);
  return detail::ringsOfCarbonGraph(graph);
}

}  // namespace tarvelo::core
