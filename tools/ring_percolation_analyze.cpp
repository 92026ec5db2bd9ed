#include "analyzer_run.hpp"
#include "staged_paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// An exception that nothing can catch (TBB failing to start a worker from another worker) ends
// the run like any other unexpected failure: one line and status 1, not an abort.
[[noreturn]] void onTerminate() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "tarvelo-ring-percolation-analyze: %s\n", error.what());
      std::fflush(stderr);
      std::_Exit(1);
    } catch (...) {
    }
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(onTerminate);
  tarvelo::tools::removeStagedPathsOnSignals();
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tarvelo::tools::runAnalyzer(arguments, tarvelo::tools::libraryAnalyzerSteps(),
                                       tarvelo::tools::processEnvironment(), stdout, stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarvelo-ring-percolation-analyze: %s\n", error.what());
  } catch (...) {
    std::fputs("tarvelo-ring-percolation-analyze: unexpected internal error\n", stderr);
  }
  return 1;
}
