#include "analyzer_run.hpp"

#include "analyzer_options.hpp"
#include "annotated_xyz.hpp"
#include "bond_distributions_csv.hpp"
#include "pending_outputs.hpp"
#include "printable_text.hpp"
#include "progress_line.hpp"
#include "streamed_report.hpp"

#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/picture/course_chart.hpp"
#include "tarvelo/picture/distribution_chart.hpp"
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

/// The exit status of a run whose report covers the frames before the point where the input ends.
constexpr int inputEndsStatus = 3;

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

/// The rest of the warning for frames that hold only the first elements, after the frames it is about.
constexpr const char* typeNumbersWarning =
    "of a LAMMPS file holds only the first elements, as LAMMPS atom types read as atomic numbers do; give the "
    "elements with --elements or --types";
constexpr const char* typeNumbersWarningOfSeveral =
    "of a LAMMPS file hold only the first elements, as LAMMPS atom types read as atomic numbers do; give the "
    "elements with --elements or --types";

/// One run of the analyzer with parsed options.
class AnalyzerRun {
 public:
  AnalyzerRun(const AnalyzerOptions& options, const AnalyzerSteps& steps,
              const AnalyzerEnvironment& environment, std::FILE* err)
      : options_(options),
        steps_(steps),
        err_(err),
        temporaryDirectory_(environment.temporaryDirectory),
        progress_(err, options.progress.value_or(environment.errorIsTerminal)) {
    request_.path = options.path;
    request_.trajectory.format = options.format;
    request_.trajectory.options.typeElements = options.typeElements;
    request_.trajectory.options.atomStyle = options.atomStyle;
    request_.trajectory.topology = options.topology;
    request_.trajectory.overrides = options.overrides;
    request_.trajectory.forceAse = environment.reader == "ase";
    request_.selection = options.selection;
    request_.threads =
        options.threads > 0 ? options.threads : std::clamp(environment.cores, 1, core::maxAnalysisThreads);
    request_.trajectory.threads = static_cast<unsigned>(request_.threads);
    request_.ringSizes = options.ringSizes;
    request_.analysis.intactRule = options.intactRule;
    request_.analysis.bondCutoffs = options.bondCutoffs;
    request_.analysis.chemistry = options.chemistry;
    request_.perAtom = !options.annotate.empty() || !options.svgDirectory.empty();
    request_.atomIds = !options.annotate.empty();
    request_.analysis.distributions = !options.distributions.empty();
    if (request_.analysis.distributions) distributions_ = core::emptyBondDistributions(request_.analysis);
  }

  int run(std::FILE* out) {
    const std::string& path = options_.path;
    if (const std::string clash =
            outputClash(path, options_.topology, options_.output, options_.annotate, options_.svgDirectory,
                        options_.distributions);
        !clash.empty()) {
      say("tarvelo-ring-percolation-analyze: %s\n", clash.c_str());
      return 2;
    }
    std::optional<PendingOutputs> outputs;
    try {
      // Outputs are staged first: a bad path fails before a long run, not after it.
      outputs.emplace(options_.output, options_.annotate, options_.svgDirectory, options_.distributions);
      annotation_ = outputs->annotation();
      pictures_ = outputs->pictures();
      report_.emplace(options_.report, options_.ringSizes, outputs->report(), temporaryDirectory_);

      session_.emplace(request_, steps_);
      session_->run([&](core::SessionFrame& frame) { prepare(frame); },
                    [&](core::SessionFrame& frame) { deliver(frame); });
    } catch (const core::InterpreterFailure& error) {
      return fail("could not start the Python interpreter: %s\n", error.what());
    } catch (const core::ThreadStartError& error) {
      return fail("%s\n", error.what());
    } catch (const core::FrameAnalysisError& error) {
      return fail("could not analyze %s: frame %zu: %s\n", path.c_str(), error.frame, error.what());
    } catch (const WriteFailure& error) {
      return fail("%s\n", error.what());
    } catch (const core::InputEndsError& error) {
      // The whole frames before it are reported, as they would be once the run has written on.
      if (report_->frames() == 0) return fail("could not read %s: %s\n", path.c_str(), error.what());
      endsInside_ = core::inputEndsWarning(path, error);
    } catch (const core::FrameReadError& error) {
      return fail("could not read %s: %s\n", path.c_str(), error.what());
    } catch (const core::RequestError& error) {
      return fail("could not read %s: %s\n", path.c_str(), error.what());
    } catch (const std::bad_alloc&) {
      return fail("tarvelo-ring-percolation-analyze: out of memory while analysing %s\n", path.c_str());
    } catch (const std::exception& error) {
      // Reading, analysis and the outputs throw their own types: this is none of them.
      return fail("tarvelo-ring-percolation-analyze: %s\n", error.what());
    }

    if (report_->frames() == 0) {
      std::size_t total = session_->framesSeen();
      try {
        // An empty range reads nothing: count the frames to tell an empty file from a bad selection.
        const core::FrameRange range = core::resolveFrameSelection(options_.selection, 0);
        if (const std::optional<std::size_t> counted = session_->frameCount())
          total = *counted;
        else if (total == 0 && range.stop <= range.first)
          total = session_->countFrames();
      } catch (const std::exception& error) {
        return fail("could not read %s: %s\n", path.c_str(), error.what());
      }
      if (total == 0) return fail("no frames in %s\n", path.c_str());
      return fail("--index %s selects none of the %zu frames in %s\n", options_.selection.text.c_str(), total,
                  path.c_str());
    }
    progress_.finish();
    warnAtEnd();
    if (!endsInside_.empty()) say("warning: %s\n", endsInside_.c_str());

    try {
      if (pictures_) {
        core::CourseChartOptions chart;
        chart.title = baseName();
        pictures_->write("course.svg", core::courseChartSvg(course_, chart));
        if (distributions_) pictures_->write("distributions.svg", core::bondDistributionsSvg(*distributions_, {baseName()}));
      }
      if (PendingFile* file = outputs->distributions()) writeBondDistributionsCsv(file->get(), *distributions_);
      if (outputs->report()) report_->finish(nullptr);
      outputs->commit();
      // Standard output takes the report only once every output is in place.
      if (!outputs->report()) report_->finish(out);
    } catch (const std::exception& error) {
      return fail("%s\n", error.what());
    }
    if (!outputs->report() && (std::fflush(out) != 0 || std::ferror(out)))
      return fail("could not write the report to standard output\n");
    return endsInside_.empty() ? 0 : inputEndsStatus;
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
                                      options_.svgDirectory, options_.distributions, options_.selection.text});
    std::fputs(message.c_str(), err_);
  }

  __attribute__((format(printf, 2, 3))) int fail(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    sayList(format, values);
    va_end(values);
    return 1;
  }

  /// The file's name without its directories, for the pictures' titles: a long path would push the
  /// frame's index out of the legend.
  std::string baseName() const {
    const std::string name = std::filesystem::path(options_.path).filename().string();
    return name.empty() ? options_.path : name;
  }

  /// Says a warning in the analyzer's words.
  void warn(const core::SessionWarning& warning) {
    using Kind = core::SessionWarningKind;
    switch (warning.kind) {
      case Kind::CellCompleted:
      case Kind::PeriodicityIgnored:
        say("warning: %s\n",
            core::flatCellWarning(warning.kind == Kind::CellCompleted ? core::FlatCellCompletion::Completed
                                                                      : core::FlatCellCompletion::PeriodicityIgnored,
                                  options_.path)
                .c_str());
        return;
      case Kind::NoAtoms:
      case Kind::NoCarbon:
        progress_.erase();
        std::fprintf(err_, "warning: frame %zu has no %s; its report is all zeros\n", warning.frame,
                     warning.kind == Kind::NoAtoms ? "atoms" : "carbon atoms");
        return;
      case Kind::TypeNumbers:
        progress_.erase();
        if (warning.frames == 1)
          std::fprintf(err_, "warning: frame %zu %s\n", warning.frame, typeNumbersWarning);
        else
          std::fprintf(err_, "warning: %zu frames, from frame %zu on, %s\n", warning.frames, warning.frame,
                       typeNumbersWarningOfSeveral);
        return;
      case Kind::ElementsFromMasses:
        say("warning: %s; give --elements or --types for others\n", warning.text.c_str());
        return;
      case Kind::ReaderNote:
      case Kind::ReaderEnd:
      case Kind::PeriodicityGiven:
        say("warning: %s\n", warning.text.c_str());
        return;
    }
  }

  /// Warnings that speak of the whole file, said once at its end.
  void warnAtEnd() {
    for (const core::SessionWarning& note : notes_) warn(note);
    for (const core::SessionWarning& warning : session_->endWarnings()) warn(warning);
  }

  /// Prepares the frame's share of the outputs beside its analysis; runs on several threads at once.
  void prepare(core::SessionFrame& frame) const {
    if (!annotation_ && !pictures_) return;
    frame.texts.assign(2, std::string());
    if (annotation_) {
      std::vector<std::int32_t> smallestRing;
      if (options_.ringSizes > 0) smallestRing = smallestRings(frame.rings, frame.frame.atoms.size());
      frame.texts[0] = annotatedXyzFrame(frame.frame, frame.report, frame.atoms, frame.index, smallestRing,
                                         {frame.time, frame.cellOrigin, frame.atomIds}, frame.defectAtoms);
    }
    if (pictures_) {
      core::RingNetworkPictureOptions picture;
      picture.title = baseName() + ", frame " + std::to_string(frame.index);
      for (std::size_t r = 0; r < frame.rings.ringCount(); ++r)
        if (frame.rings.ringSize(r) != 6)
          picture.otherRings.emplace_back(frame.rings.ring(r).begin(), frame.rings.ring(r).end());
      picture.labels = core::defectLabels(frame.defects, frame.rings);
      picture.intactRule = options_.intactRule;
      frame.texts[1] = core::ringNetworkSvg(frame.frame, frame.report, frame.atoms, picture);
    }
  }

  /// Keeps the frame's summary and writes its share of the outputs; runs on one thread at a time.
  void deliver(const core::SessionFrame& frame) {
    report_->add(frame.summary);
    if (distributions_ && frame.report.distributions)
      core::addBondDistributions(*distributions_, *frame.report.distributions);
    atoms_ += frame.frame.atoms.size();
    for (const core::SessionWarning& warning : frame.warnings)
      if (warning.kind == core::SessionWarningKind::ElementsFromMasses ||
          warning.kind == core::SessionWarningKind::ReaderNote)
        notes_.push_back(warning);  // said at the end, with the others about the whole file
      else
        warn(warning);
    if (annotation_) {
      const std::string& text = frame.texts[0];
      if (std::fwrite(text.data(), 1, text.size(), annotation_->get()) != text.size())
        throw WriteFailure(
            core::detail::fileFailure("write", options_.annotate, core::detail::systemReason(errno)));
    }
    if (pictures_) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%06zu.svg", frame.index);
      try {
        pictures_->write(name, frame.texts[1]);
      } catch (const std::exception& error) {
        throw WriteFailure(error.what());
      }
      course_.push_back(core::coursePoint(frame.summary));
    }
    progress_.update(report_->frames(), atoms_, frame.fractionRead);
  }

  /// The warning for a file that ends inside a frame, whose whole frames are reported; empty for
  /// a file read to its end.
  std::string endsInside_;
  const AnalyzerOptions& options_;
  const AnalyzerSteps& steps_;
  std::FILE* err_;
  const std::string temporaryDirectory_;
  core::SessionRequest request_;
  ProgressLine progress_;
  PendingFile* annotation_ = nullptr;
  PendingDirectory* pictures_ = nullptr;
  std::vector<core::CoursePoint> course_;  ///< kept only for --svg
  std::optional<core::BondDistributions> distributions_;  ///< summed over the frames, for --distributions
  std::optional<core::AnalysisSession> session_;
  std::optional<StreamedReport> report_;  ///< written as the frames come
  std::size_t atoms_ = 0;
  std::vector<core::SessionWarning> notes_;  ///< the reader's, said at the end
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
