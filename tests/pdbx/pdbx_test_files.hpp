#pragma once

#include "core/structure/residue_info.hpp"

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

}  // namespace tarvelo::core::testing
