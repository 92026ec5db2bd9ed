#pragma once

#include "run_command.hpp"
#include "tarvelo/structure/residue_info.hpp"
#include "temp_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace tarvelo::test {
using namespace tarvelo::core;

// Readable labels in test failures.
inline void PrintTo(const ResidueInfo& label, std::ostream* out) {
  *out << "{chain '" << label.chainId << "', residue '" << label.residueName << "' " << label.residueSeq
       << ", atom '" << label.atomName << "'}";
}

}  // namespace tarvelo::test

namespace tarvelo::test {

inline std::string dataFile(const std::string& name) {
  return std::string(TARVELO_TEST_DATA_DIR) + "/" + name;
}

// Debian's python3-gemmi serves as an independent mmCIF reader where it is installed.
inline bool gemmiAvailable() {
  return std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") == 0;
}

// Runs a Python script (no single quotes in it) with the path as sys.argv[1]; its output,
// or "(failed)" when it exits with an error.
inline std::string runPython(const std::string& script, const std::string& path) {
  const auto result = tarvelo::test::runCommand("/usr/bin/python3 -c '" + script + "' '" + path + "'");
  return result.status == 0 ? result.output : "(failed)";
}

}  // namespace tarvelo::test
