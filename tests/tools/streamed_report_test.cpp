#include "streamed_report.hpp"

#include "captured_file.hpp"
#include "ring_percolation_json.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelo::test {
namespace {

using tarvelo::tools::PendingFile;
using tarvelo::tools::ReportFormat;
using tarvelo::tools::StreamedReport;
using tarvelo::tools::WriteFailure;
namespace fs = std::filesystem;

/// Three frames: the first without a time, the last two with their timesteps and times, the second
/// with ring statistics.
std::vector<core::FrameSummary> threeFrames() {
  std::vector<core::FrameSummary> frames(3);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    frames[k].frame = 2 * k;
    frames[k].rings = k;
    frames[k].intactRings = static_cast<std::int32_t>(k);
    frames[k].intactFraction = k == 0 ? 0.0 : 1.0;
  }
  frames[1].time = 2.5;
  frames[2].time = 7.25;
  frames[2].timestep = 2000;
  return frames;
}

std::string streamed(ReportFormat format, const std::vector<core::FrameSummary>& frames, int maxRingSize = 0) {
  const TempDir dir;
  CapturedFile out;
  StreamedReport report(format, maxRingSize, nullptr, dir.path().string());
  for (const core::FrameSummary& frame : frames) report.add(frame);
  report.finish(out.get());
  return out.text();
}

// The streamed JSON report is the array the whole report makes; the CSV report has the timestep
// and time columns that some frame has a value for, left empty for the others, and none that no
// frame has.
TEST(StreamedReport, MakesTheReportOfAllItsFrames) {
  std::vector<core::FrameSummary> frames = threeFrames();
  CapturedFile whole;
  tools::writeRingPercolationJson(whole.get(), frames);
  EXPECT_EQ(streamed(ReportFormat::Json, frames), whole.text());
  EXPECT_EQ(streamed(ReportFormat::Json, {}), "[\n\n]\n");

  const std::string values = ",false,false,false";
  EXPECT_EQ(streamed(ReportFormat::Csv, frames),
            "frame,timestep,time,rings,intact_rings,intact_fraction,sp2_fraction,domains,largest_domain_rings,"
            "percolates_a,percolates_b,percolates_c\n"
            "0,,,0,0,0,0,0,0" + values + "\n"
            "2,,2.5,1,1,1,0,0,0" + values + "\n"
            "4,2000,7.25,2,2,1,0,0,0" + values + "\n");
  frames[2].timestep.reset();
  for (core::FrameSummary& frame : frames) frame.ringSizeCounts = {0, 1, 2}, frame.defectCounts = {1, 0, 0, 2};
  frames[1].defectCounts.clear();
  EXPECT_EQ(streamed(ReportFormat::Csv, frames, 5),
            "frame,time,rings,intact_rings,intact_fraction,sp2_fraction,domains,largest_domain_rings,"
            "percolates_a,percolates_b,percolates_c,rings_3,rings_4,rings_5,"
            "stone_wales,divacancies_585,divacancies_555777,vacancies_59\n"
            "0,,0,0,0,0,0,0" + values + ",0,1,2,1,0,0,2\n"
            "2,2.5,1,1,1,0,0,0" + values + ",0,1,2,,,,\n"
            "4,7.25,2,2,1,0,0,0" + values + ",0,1,2,1,0,0,2\n");
  for (core::FrameSummary& frame : frames) {
    frame.time.reset();
    frame.ringSizeCounts.clear();
  }
  EXPECT_EQ(streamed(ReportFormat::Csv, {frames[0]}),
            "frame,rings,intact_rings,intact_fraction,sp2_fraction,domains,largest_domain_rings,"
            "percolates_a,percolates_b,percolates_c\n"
            "0,0,0,0,0,0,0" + values + "\n");
}

// A JSON report for a staged file is written into it as the frames come, a CSV report only at the
// end; a report for standard output whose temporary file cannot be made fails at once.
TEST(StreamedReport, IsWrittenIntoItsStagedFile) {
  const TempDir dir;
  const core::FrameSummary frame = threeFrames()[1];
  for (const ReportFormat format : {ReportFormat::Json, ReportFormat::Csv}) {
    PendingFile output(dir.file("report"));
    StreamedReport report(format, 0, &output, dir.path().string());
    std::string staged;
    for (const auto& entry : fs::directory_iterator(dir.path())) staged = entry.path().string();
    for (int k = 0; k < 1000; ++k) report.add(frame);
    EXPECT_EQ(fs::file_size(staged) > 0, format == ReportFormat::Json) << staged;
    report.finish(nullptr);
    output.finish();
    EXPECT_EQ(readFile(staged).substr(0, 2), format == ReportFormat::Json ? "[\n" : "fr");
  }
  EXPECT_THROW(
      {
        try {
          StreamedReport(ReportFormat::Json, 0, nullptr, dir.file("missing"));
        } catch (const WriteFailure& error) {
          EXPECT_STREQ(error.what(), ("Could not write a temporary file in '" + dir.file("missing") +
                                      "': No such file or directory.")
                                         .c_str());
          throw;
        }
      },
      WriteFailure);
}

}  // namespace
}  // namespace tarvelo::test
