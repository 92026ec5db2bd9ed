#pragma once

#include "core/structure/residue_info.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tarvelo::core {

// Readable labels in test failures.
inline void PrintTo(const ResidueInfo& label, std::ostream* out) {
  *out << "{chain '" << label.chainId << "', residue '" << label.residueName << "' "
       << label.residueSeq << ", atom '" << label.atomName << "'}";
}

}  // namespace tarvelo::core

namespace tarvelo::core::testing {

// A scratch directory removed with everything in it when the test ends.
class ScratchDirectory {
 public:
  ScratchDirectory()
      : path_(std::filesystem::temp_directory_path() /
              ("tarvelo_pdbx_test_" + std::to_string(::getpid()) + "_" +
               std::to_string(counter()++))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const {
    const std::string target = file(name);
    std::ofstream(target, std::ios::binary) << content;
    return target;
  }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path path_;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

inline std::string dataFile(const std::string& name) { return std::string(TARVELO_TEST_DATA_DIR) + "/" + name; }

// Debian's python3-gemmi serves as an independent mmCIF reader where it is installed.
inline bool gemmiAvailable() {
  return std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") == 0;
}

// Runs a Python script (no single quotes in it) with the path as sys.argv[1]; its output,
// or "(failed)" when it exits with an error.
inline std::string runPython(const std::string& script, const std::string& path) {
  const std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(failed)";
  std::string output;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  return pclose(pipe) == 0 ? output : "(failed)";
}

}  // namespace tarvelo::core::testing
