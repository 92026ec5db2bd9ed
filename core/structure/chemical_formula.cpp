/*
 * Counts the atoms under each element symbol in a sorted map, then writes carbon and hydrogen
 * first and whatever is left in map order.
 */
#include "tarvelo/structure/chemical_formula.hpp"

#include "tarvelo/structure/element_table.hpp"
#include "tarvelo/structure/structure.hpp"

#include <cstddef>
#include <map>

namespace tarvelo::core {

std::string chemicalFormula(const Structure& structure) {
  std::map<std::string, std::size_t> counts;  // byte-wise symbol order
  for (const Atom& atom : structure.atoms) ++counts[elementOf(atom.atomicNumber).symbol];

  std::string formula;
  const auto append = [&](const std::string& symbol, std::size_t count) {
    formula += symbol;
    if (count > 1) formula += std::to_string(count);
  };
  // Erasing the entry keeps the closing loop from writing it a second time; an absent symbol adds
  // nothing, so C without H needs no extra case.
  const auto take = [&](const std::string& symbol) {
    if (const auto found = counts.find(symbol); found != counts.end()) {
      append(symbol, found->second);
      counts.erase(found);
    }
  };
  if (counts.count("C") != 0) {
    take("C");
    take("H");
  }
  for (const auto& [symbol, count] : counts) append(symbol, count);
  return formula;
}

}  // namespace tarvelo::core
