#include "analyzer_run.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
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
