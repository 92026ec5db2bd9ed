#include "streamed_report.hpp"

#include "ring_percolation_json.hpp"
#include "staged_paths.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tarvelo::tools {
namespace {

/// The frame's CSV row as the temporary file holds it: every column, those no frame may have
/// (timestep, time) among them, left out when it is copied.
constexpr CsvTimeColumns everyColumn{true, true};

/// A file for reading and writing in `directory` that no name leads to.
std::FILE* unnamedFile(const std::string& directory) {
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: a name removed at once, with no signal in between.
    std::string name = directory + "/.tarvelo-XXXXXX";
    const auto noSignal = holdStagedPaths();
    descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor >= 0) ::unlink(name.c_str());
  }
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, "w+");
  if (file == nullptr) ::close(descriptor);
  return file;
}

/// Copies a CSV row of every column, without the optional columns that `columns` leaves out.
void copyRow(std::string_view row, CsvTimeColumns columns, std::FILE* out) {
  // frame,timestep,time,... : no value holds a comma.
  const std::size_t timestep = row.find(','), time = row.find(',', timestep + 1),
                    rest = row.find(',', time + 1);
  const auto put = [out](std::string_view part) { std::fwrite(part.data(), 1, part.size(), out); };
  put(row.substr(0, timestep));
  if (columns.timestep) put(row.substr(timestep, time - timestep));
  if (columns.time) put(row.substr(time, rest - time));
  put(row.substr(rest));
}

}  // namespace

StreamedReport::StreamedReport(ReportFormat format, int maxRingSize, PendingFile* output,
                               const std::string& temporaryDirectory)
    : format_(format), maxRingSize_(maxRingSize), output_(output) {
  const bool staged = output_ != nullptr && !output_->inPlace();
  if (staged && format_ == ReportFormat::Json) return;
  temporaryDirectory_ = staged ? directoryOf(output_->destination()) : temporaryDirectory;
  temporary_ = unnamedFile(temporaryDirectory_);
  if (temporary_ == nullptr) failToWrite(true, errno);
}

StreamedReport::~StreamedReport() {
  if (temporary_ != nullptr) std::fclose(temporary_);
}

void StreamedReport::failToWrite(bool temporary, int error) const {
  const std::string reason = core::detail::systemReason(error != 0 ? error : EIO);
  if (temporary)
    throw WriteFailure(core::detail::fileFailure("write a temporary file in", temporaryDirectory_, reason));
  throw WriteFailure(core::detail::fileFailure("write", output_->destination(), reason));
}

void StreamedReport::add(const core::FrameSummary& frame) {
  std::FILE* file = temporary_ != nullptr ? temporary_ : output_->get();
  errno = 0;
  if (format_ == ReportFormat::Json) {
    std::fputs(frames_ == 0 ? "[\n  " : ",\n  ", file);
    writeRingPercolationJsonObject(file, frame);
  } else {
    writeRingPercolationCsvRow(file, frame, everyColumn);
    columns_.timestep = columns_.timestep || frame.timestep.has_value();
    columns_.time = columns_.time || frame.time.has_value();
    chemistry_ = chemistry_ || frame.chemistry.has_value();
  }
  // Said at once: a full disk or a limit on file sizes ends the run where it is met.
  if (std::ferror(file)) failToWrite(file == temporary_, errno);
  ++frames_;
}

void StreamedReport::finish(std::FILE* out) {
  std::FILE* destination = output_ != nullptr ? output_->get() : out;
  // Where the report was written straight into its file, only its end is left to write.
  const char* end = frames_ == 0 ? "[\n\n]\n" : "\n]\n";
  errno = 0;
  if (temporary_ != nullptr) {
    if (std::fflush(temporary_) != 0 || std::fseek(temporary_, 0, SEEK_SET) != 0) failToWrite(true, errno);
    int error = 0;
    if (format_ == ReportFormat::Json) {
      std::vector<char> buffer(1 << 16);
      for (std::size_t n;
           !std::ferror(destination) && (n = std::fread(buffer.data(), 1, buffer.size(), temporary_)) > 0;)
        std::fwrite(buffer.data(), 1, n, destination);
      error = errno;
    } else {
      writeRingPercolationCsvHeader(destination, columns_, maxRingSize_, chemistry_);
      char* line = nullptr;
      std::size_t capacity = 0;
      ssize_t length = 0;
      while (!std::ferror(destination) && (length = ::getline(&line, &capacity, temporary_)) > 0)
        copyRow(std::string_view(line, static_cast<std::size_t>(length)), columns_, destination);
      error = errno;
      std::free(line);
    }
    if (std::ferror(temporary_)) failToWrite(true, error);
    if (std::ferror(destination)) {
      if (destination != out) failToWrite(false, error);
      return;
    }
  }
  if (format_ == ReportFormat::Json) std::fputs(end, destination);
  if (destination != out && std::ferror(destination)) failToWrite(false, errno);
}

}  // namespace tarvelo::tools
