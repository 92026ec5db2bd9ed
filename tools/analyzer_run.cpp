#include "analyzer_run.hpp"

#include "analyzer_options.hpp"
#include "annotated_xyz.hpp"
#include "frame_pipeline.hpp"
#include "pending_outputs.hpp"
#include "printable_text.hpp"
#include "progress_line.hpp"
#include "streamed_report.hpp"

#include "tarvelo/analysis/ring_percolation_atoms.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/io/detail/atom_style_hint.hpp"
#include "tarvelo/io/detail/frame_warnings.hpp"
#include "tarvelo/io/selected_frames.hpp"
#include "tarvelo/picture/course_chart.hpp"
#include "tarvelo/picture/ring_network_picture.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tarvelo::tools {
namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

/// The reader's message without the traceback of Python source lines that pybind11 appends:
/// ASE's own error text is what tells the user what is wrong with the file.
std::string withoutTraceback(std::string message) {
  const std::size_t traceback = message.find("\n\nAt:\n");
  if (traceback != std::string::npos) message.erase(traceback);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

/// Per atom the size of the smallest ring it is in, 0 for none.
std::vector<std::int32_t> smallestRings(const core::RingStatistics& rings, std::size_t atomCount) {
  std::vector<std::int32_t> smallest(atomCount, 0);
  for (int size = rings.maxSize; size >= 3; --size) {
    const std::vector<std::int32_t>& column = rings.atomRingCounts[static_cast<std::size_t>(size - 3)];
    for (std::size_t a = 0; a < column.size(); ++a)
      if (column[a] > 0) smallest[a] = size;
  }
  return smallest;
}

/// One run of the analyzer with parsed options.
class AnalyzerRun {
 public:
  AnalyzerRun(const AnalyzerOptions& options, const AnalyzerSteps& steps,
              const AnalyzerEnvironment& environment, std::FILE* err)
      : options_(options),
        steps_(steps),
        err_(err),
        temporaryDirectory_(environment.temporaryDirectory),
        threads_(options.threads > 0 ? options.threads
                                     : std::clamp(environment.cores, 1, core::maxAnalysisThreads)),
        progress_(err, options.progress.value_or(environment.errorIsTerminal)) {
    request_.format = options.format;
    request_.options.typeElements = options.typeElements;
    request_.options.atomStyle = options.atomStyle;
    request_.topology = options.topology;
    request_.forceAse = environment.reader == "ase";
    request_.threads = static_cast<unsigned>(threads_);
  }

  int run(std::FILE* out) {
    const std::string& path = options_.path;
    if (const std::string clash =
            outputClash(path, options_.topology, options_.output, options_.annotate, options_.svgDirectory);
        !clash.empty()) {
      say("tarvelo-ring-percolation-analyze: %s\n", clash.c_str());
      return 2;
    }
    std::optional<PendingOutputs> outputs;
    try {
      // Outputs are staged first: a bad path fails before a long run, not after it.
      outputs.emplace(options_.output, options_.annotate, options_.svgDirectory);
      annotation_ = outputs->annotation();
      pictures_ = outputs->pictures();
      report_.emplace(options_.report, options_.ringSizes, outputs->report(), temporaryDirectory_);

      analyseFile();
    } catch (const InterpreterFailure& error) {
      return fail("could not start the Python interpreter: %s\n", error.what());
    } catch (const ThreadFailure& error) {
      return fail("%s\n", error.what());
    } catch (const AnalysisFailure& error) {
      return fail("could not analyze %s: frame %zu: %s\n", path.c_str(), error.frame, error.what());
    } catch (const WriteFailure& error) {
      return fail("%s\n", error.what());
    } catch (const ReadFailure& error) {
      // A LAMMPS data file read with the wrong atom style: say how to give the right one.
      const std::string message =
          core::detail::withAtomStyleHint(withoutTraceback(error.what()), source_ ? source_->format() : std::string(),
                                  !options_.atomStyle.empty(), "--atom-style");
      return fail("could not read %s: %s\n", path.c_str(), message.c_str());
    } catch (const std::bad_alloc&) {
      return fail("tarvelo-ring-percolation-analyze: out of memory while analysing %s\n", path.c_str());
    } catch (const std::exception& error) {
      // Reading, analysis and the outputs throw their own types: this is none of them.
      return fail("tarvelo-ring-percolation-analyze: %s\n", error.what());
    }

    if (report_->frames() == 0) {
      std::size_t total = counts_.framesSeen;
      try {
        // An empty range reads nothing: count the frames to tell an empty file from a bad selection.
        if (frameCount_)
          total = *frameCount_;
        else if (total == 0 && range_.stop <= range_.first)
          total = countFrames();
      } catch (const std::exception& error) {
        return fail("could not read %s: %s\n", path.c_str(), error.what());
      }
      if (total == 0) return fail("no frames in %s\n", path.c_str());
      return fail("--index %s selects none of the %zu frames in %s\n", options_.selection.text.c_str(), total,
                  path.c_str());
    }
    progress_.finish();
    warnAtEnd();

    try {
      if (pictures_) {
        core::CourseChartOptions chart;
        chart.title = baseName();
        pictures_->write("course.svg", core::courseChartSvg(course_, chart));
      }
      if (outputs->report()) report_->finish(nullptr);
      outputs->commit();
      // Standard output takes the report only once every output is in place.
      if (!outputs->report()) report_->finish(out);
    } catch (const std::exception& error) {
      return fail("%s\n", error.what());
    }
    if (!outputs->report() && (std::fflush(out) != 0 || std::ferror(out)))
      return fail("could not write the report to standard output\n");
    return 0;
  }

 private:
  /// Prints the message on standard error, with the file names and option values in it made
  /// printable.
  __attribute__((format(printf, 2, 3))) void say(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    sayList(format, values);
    va_end(values);
  }

  __attribute__((format(printf, 2, 0))) void sayList(const char* format, std::va_list values) {
    progress_.erase();
    std::va_list counted;
    va_copy(counted, values);
    const int size = std::vsnprintf(nullptr, 0, format, counted);
    va_end(counted);
    if (size < 0) return;
    std::string message(static_cast<std::size_t>(size) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, values);
    message.pop_back();
    message = withPrintable(message, {options_.path, options_.topology, options_.output, options_.annotate,
                                      options_.svgDirectory, options_.selection.text});
    std::fputs(message.c_str(), err_);
  }

  __attribute__((format(printf, 2, 3))) int fail(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    sayList(format, values);
    va_end(values);
    return 1;
  }

  std::unique_ptr<core::TrajectoryFrames> openFrames() {
    try {
      return steps_.openTrajectory(options_.path, request_);
    } catch (const InterpreterFailure&) {
      throw;
    } catch (const std::exception& error) {
      throw ReadFailure(error.what());
    }
  }

  /// A LAMMPS file read with neither an element map nor elements taken from its masses.
  bool lammpsWithoutElementMap() const {
    return options_.typeElements.empty() && source_ && startsWith(source_->format(), "lammps") &&
           source_->note().empty();
  }

  /// The file's name without its directories, for the pictures' titles: a long path would push the
  /// frame's index out of the legend.
  std::string baseName() const {
    const std::string name = std::filesystem::path(options_.path).filename().string();
    return name.empty() ? options_.path : name;
  }

  /// Refuses a file that cannot be read twice, for a selection counted from its end.
  void requireRegularFile() {
    // A pipe cannot be read a second time.
    std::error_code ignored;
    const auto type = std::filesystem::status(options_.path, ignored).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
      throw ReadFailure(
          "--index " + options_.selection.text +
          " counts from the end of the file, so the file is read twice, and it is not a regular file "
          "(a pipe or a device); select frames from the start instead.");
  }

  /// What `read` returns; its read errors become ReadFailure.
  template <class Read>
  decltype(auto) readingFrames(Read&& read) {
    try {
      return read();
    } catch (const InterpreterFailure&) {
      throw;
    } catch (const std::exception& error) {
      throw ReadFailure(error.what());
    }
  }

  /// Counts the frames of the file, for a selection counted from its end.
  std::size_t countFrames() {
    requireRegularFile();
    const std::unique_ptr<core::TrajectoryFrames> counter = openFrames();
    return readingFrames([&] { return core::countFrames(*counter); });
  }

  void analyseFile() {
    std::vector<core::FramePosition> positions;
    if (core::needsFrameCount(options_.selection)) {
      requireRegularFile();
      source_ = openFrames();
      // A reader that can come back to its frames counts them in one pass and then jumps to
      // those selected; any other reads the file again.
      core::FrameIndex index = readingFrames([&] { return core::indexFrames(*source_); });
      frameCount_ = index.count;
      if (index.positions.size() == index.count)
        positions = std::move(index.positions);
      else
        source_ = openFrames();
    } else {
      source_ = openFrames();
    }
    range_ = core::resolveFrameSelection(options_.selection, frameCount_.value_or(0));
    // Frames in flight already keep every thread busy, and a frame analysed on several threads
    // costs more (its own thread arena each time) than it gains on small frames. One frame's
    // analysis gets the threads when it is large or known to be the only one.
    const bool singleFrame = source_->reader() == core::TrajectoryReader::Pdbx ||
                             (range_.stop != SIZE_MAX && range_.stop - range_.first <= 1);
    const core::AnalysisOptions analysisOptions{threads_};
    counts_ = streamFrames(
        *source_, range_, threads_,
        [&](AnalysedFrame& frame) { analyse(frame, analysisOptions, singleFrame); },
        [&](const AnalysedFrame& frame) { deliver(frame); }, std::move(positions), annotation_ != nullptr);
  }

  /// Warnings that speak of the whole file, said once at its end.
  void warnAtEnd() {
    if (source_ && !source_->note().empty()) {
      progress_.erase();
      const std::string note = source_->note();
      for (std::size_t at = 0; at <= note.size();) {
        const std::size_t end = std::min(note.find('\n', at), note.size());
        say("warning: %s\n", note.substr(at, end - at).c_str());
        at = end + 1;
      }
    }
    if (lammpsTypeFrames_ > 0) {
      progress_.erase();
      if (lammpsTypeFrames_ == 1)
        std::fprintf(err_, "warning: frame %zu %s\n", firstLammpsTypeFrame_, core::detail::lammpsTypeWarning);
      else
        std::fprintf(err_, "warning: %zu frames, from frame %zu on, %s\n", lammpsTypeFrames_, firstLammpsTypeFrame_,
                     core::detail::lammpsTypesWarning);
    }
    if (source_ && !source_->endWarning().empty()) {
      progress_.erase();
      say("warning: %s\n", source_->endWarning().c_str());
    }
  }

  /// The warnings about a frame's cell, once per file.
  void warnAboutCell(core::FlatCellCompletion completion) {
    if (completion == core::FlatCellCompletion::None) return;
    bool& said = completion == core::FlatCellCompletion::Completed ? saidCompleted_ : saidIgnored_;
    if (std::exchange(said, true)) return;
    progress_.erase();
    say("warning: %s\n", core::flatCellWarning(completion, options_.path).c_str());
  }

  /// Analyses the frame and prepares its share of the outputs; runs on several threads at once.
  void analyse(AnalysedFrame& frame, const core::AnalysisOptions& analysisOptions, bool singleFrame) const {
    constexpr std::size_t largeFrame = 100000;
    const bool ownThreads = singleFrame || frame.frame.atoms.size() >= largeFrame;
    const core::AnalysisOptions options = ownThreads ? analysisOptions : core::AnalysisOptions{1};
    frame.annotation.clear();
    frame.picture.clear();
    frame.ringSizeCounts.clear();
    std::vector<std::int32_t> smallestRing;
    std::vector<std::vector<std::int32_t>> otherRings;
    if (options_.ringSizes > 0) {
      const core::RingStatistics rings =
          core::findShortestPathRings(frame.frame, options_.ringSizes, options);
      frame.ringSizeCounts = rings.counts;
      if (annotation_) smallestRing = smallestRings(rings, frame.frame.atoms.size());
      if (pictures_)
        for (std::size_t r = 0; r < rings.ringCount(); ++r)
          if (rings.ringSize(r) != 6) otherRings.emplace_back(rings.ring(r).begin(), rings.ring(r).end());
    }
    if (!annotation_ && !pictures_) {
      frame.report = steps_.analyzeFrame(frame.frame, options);
      return;
    }
    // The per-atom view is paid for only here, and from the analysis's own bond search when the
    // steps offer it.
    core::RingPercolationAtoms atoms;
    if (steps_.analyzeFrameWithAtoms) {
      core::RingPercolationAnalysis analysis = steps_.analyzeFrameWithAtoms(frame.frame, options);
      frame.report = std::move(analysis.report);
      atoms = std::move(analysis.atoms);
    } else {
      frame.report = steps_.analyzeFrame(frame.frame, options);
      atoms = core::ringPercolationAtoms(frame.frame, frame.report);
    }
    if (annotation_)
      frame.annotation = annotatedXyzFrame(frame.frame, frame.report, atoms, frame.index, smallestRing,
                                           {frame.time, frame.cellOrigin, frame.atomIds});
    if (pictures_) {
      core::RingNetworkPictureOptions picture;
      picture.title = baseName() + ", frame " + std::to_string(frame.index);
      picture.otherRings = std::move(otherRings);
      frame.picture = core::ringNetworkSvg(frame.frame, frame.report, atoms, picture);
    }
  }

  /// Keeps the frame's summary and writes its share of the outputs; runs on one thread at a time.
  void deliver(const AnalysedFrame& frame) {
    core::FrameSummary summary = core::summarizeFrame(frame.report, frame.index, frame.frame.atoms.size());
    summary.ringSizeCounts = frame.ringSizeCounts;
    summary.timestep = frame.time.timestep;
    summary.time = frame.time.time;
    report_->add(summary);
    atoms_ += frame.frame.atoms.size();
    warnAboutCell(frame.cellCompletion);
    if (lammpsWithoutElementMap() && core::detail::holdsOnlyTypeNumbers(frame.frame)) {
      if (lammpsTypeFrames_++ == 0) firstLammpsTypeFrame_ = frame.index;
    } else if (const std::string warning = core::detail::frameWarning(frame.frame, frame.index); !warning.empty()) {
      progress_.erase();
      std::fputs(warning.c_str(), err_);
    }
    if (annotation_ && std::fwrite(frame.annotation.data(), 1, frame.annotation.size(), annotation_->get()) !=
                           frame.annotation.size())
      throw WriteFailure(
          core::detail::fileFailure("write", options_.annotate, core::detail::systemReason(errno)));
    if (pictures_) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06zu.svg", frame.index);
      try {
        pictures_->write(name, frame.picture);
      } catch (const std::exception& error) {
        throw WriteFailure(error.what());
      }
      course_.push_back(core::coursePoint(summary));
    }
    progress_.update(report_->frames(), atoms_, frame.fractionRead);
  }

  const AnalyzerOptions& options_;
  const AnalyzerSteps& steps_;
  std::FILE* err_;
  const std::string temporaryDirectory_;
  const int threads_;
  core::TrajectoryRequest request_;
  ProgressLine progress_;
  PendingFile* annotation_ = nullptr;
  PendingDirectory* pictures_ = nullptr;
  std::vector<core::CoursePoint> course_;  ///< kept only for --svg
  std::unique_ptr<core::TrajectoryFrames> source_;
  core::FrameRange range_;
  std::optional<std::size_t> frameCount_;  ///< the file's frames, when counted
  StreamCounts counts_;
  std::optional<StreamedReport> report_;  ///< written as the frames come
  std::size_t atoms_ = 0;
  std::size_t lammpsTypeFrames_ = 0;  ///< frames that hold only the first elements
  std::size_t firstLammpsTypeFrame_ = 0;
  bool saidCompleted_ = false;
  bool saidIgnored_ = false;
};

}  // namespace

AnalyzerEnvironment processEnvironment() {
  AnalyzerEnvironment environment;
  if (const char* reader = std::getenv("TARVELO_READER")) environment.reader = reader;
  environment.errorIsTerminal = ::isatty(STDERR_FILENO) == 1;
  environment.cores = static_cast<int>(std::thread::hardware_concurrency());
  if (const char* directory = std::getenv("TMPDIR"); directory != nullptr && directory[0] != '\0')
    environment.temporaryDirectory = directory;
  return environment;
}

int runAnalyzer(const std::vector<std::string>& arguments, const AnalyzerSteps& steps,
                const AnalyzerEnvironment& environment, std::FILE* out, std::FILE* err) {
  const ParsedCommandLine parsed = parseAnalyzerCommandLine(arguments);
  if (!parsed.options) {
    std::fputs(parsed.standardOutput.c_str(), out);
    std::fputs(parsed.standardError.c_str(), err);
    if (parsed.exitStatus == 0 && (std::fflush(out) != 0 || std::ferror(out))) return 1;
    return parsed.exitStatus;
  }
  AnalyzerRun run(*parsed.options, steps, environment, err);
  return run.run(out);
}

}  // namespace tarvelo::tools
