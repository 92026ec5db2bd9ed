#include "tarvelo/io/detail/memory_budget.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tarvelo::core::detail {
namespace {

std::string gibibytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", bytes / double(std::uint64_t{1} << 30));
  return text;
}

}  // namespace

std::uint64_t memoryBudget() {
  std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      budget = std::min<std::uint64_t>(budget, limit.rlim_cur);
  }
  return budget;
}

std::string atomsBeyondMemory(std::uint64_t atoms) {
  // A frame of up to 64 MiB fits any process that runs at all; the limits are not asked for
  // each of a long file's small frames.
  if (atoms <= (std::uint64_t{64} << 20) / bytesPerFrameAtom) return {};
  const std::uint64_t budget = memoryBudget();
  if (atoms <= budget / bytesPerFrameAtom) return {};
  return std::to_string(atoms) + " atoms, which would take " +
         gibibytes(double(atoms) * double(bytesPerFrameAtom)) + " GiB to hold and analyse, more than the " +
         gibibytes(double(budget)) + " GiB of memory this process may use";
}

}  // namespace tarvelo::core::detail
