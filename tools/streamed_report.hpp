#pragma once

#include "analyzer_options.hpp"
#include "pending_file.hpp"
#include "ring_percolation_csv.hpp"

#include "tarvelo/analysis/frame_summary.hpp"

#include <cstddef>
#include <cstdio>
#include <string>

namespace tarvelo::tools {

/// The report, written as each frame is delivered so that memory does not grow with the frames,
/// and put out whole only when the run is complete, so that a failed run writes no part of it.
/// A JSON report for a staged --output file is written straight into that file. A report for
/// standard output or an output written in place (a FIFO, a device), and a CSV report (whose
/// timestep and time columns are known only once every frame is in), go into a temporary file
/// without a name, nothing to remove after a signal, which is copied out at the end.
class StreamedReport {
 public:
  /// `output` is the --output file, or null for standard output; `temporaryDirectory` is where
  /// the temporary file for standard output or an output written in place is made (that for a
  /// staged file is made beside it). Throws WriteFailure when it cannot be made.
  StreamedReport(ReportFormat format, int maxRingSize, PendingFile* output,
                 const std::string& temporaryDirectory);
  ~StreamedReport();
  StreamedReport(const StreamedReport&) = delete;
  StreamedReport& operator=(const StreamedReport&) = delete;

  /// Writes the frame's share of the report. Throws WriteFailure.
  void add(const core::FrameSummary& frame);
  /// Frames added so far.
  std::size_t frames() const { return frames_; }
  /// Ends the report and puts it out: into the --output file (still staged until its commit), or
  /// to `out` when there is none, whose own errors the caller checks. Throws WriteFailure.
  void finish(std::FILE* out);

 private:
  /// Throws the WriteFailure of the temporary file or else of the --output file.
  [[noreturn]] void failToWrite(bool temporary, int error) const;

  ReportFormat format_;
  int maxRingSize_;
  PendingFile* output_;
  std::string temporaryDirectory_;  ///< where temporary_ lies, for messages; empty without it
  std::FILE* temporary_ = nullptr;  ///< the report until finish(); null when written into output_
  std::size_t frames_ = 0;
  CsvTimeColumns columns_;  ///< the columns some frame has a value for
  bool chemistry_ = false;  ///< some frame has a chemistry census
};

}  // namespace tarvelo::tools
