#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tarvelo::test {

/// A temporary FILE* whose whole content can be read back as text.
class CapturedFile {
 public:
  CapturedFile() : file_(std::tmpfile(), &std::fclose) {}
  std::FILE* get() const { return file_.get(); }
  std::string text() const {
    std::fflush(file_.get());
    std::rewind(file_.get());
    std::string content;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0;)
      content.append(buffer, n);
    return content;
  }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

}  // namespace tarvelo::test
