#include "analyzer_options.hpp"

#include "element_map.hpp"

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>
#include <string>

#ifndef TARVELO_VERSION
#define TARVELO_VERSION "unknown"
#endif

namespace tarvelo::tools {
namespace {

constexpr const char* programName = "tarvelo-ring-percolation-analyze";
constexpr const char* usageLine = "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n";

constexpr const char* helpText =
    "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format] [options]\n"
    "\n"
    "Finds the six-membered carbon rings of every frame, which of them are intact (no carbon in an\n"
    "oxygen functional group), the domains of intact rings and whether one percolates, and prints\n"
    "one JSON object per frame.\n"
    "\n"
    "  <trajectory-file>      the file to analyse\n"
    "  [ase-format]           an ASE format name, when the file name does not tell it\n"
    "\n"
    "options:\n"
    "  --elements C,O,H       elements of LAMMPS atom types 1, 2, 3, ... in type order\n"
    "  --types 1=C,2=O,3=H    the same map written per type\n"
    "  --atom-style STYLE     atom style of a LAMMPS data file: atomic, charge, molecular, full\n"
    "  --index SEL            frames to analyse, in ASE's syntax: 5, -1, 10:, ::10, 100:200:5\n"
    "  --output FILE          write the report to FILE (replaced only by a complete report)\n"
    "  --report json|csv      report format (default json)\n"
    "  --annotate FILE        write every analysed frame with per-atom results as extended XYZ\n"
    "  --svg DIR              write a picture of every analysed frame and of the run's course into DIR\n"
    "  --ring-sizes MAX       also count the shortest-path rings of every size from 3 to MAX (at most 24)\n"
    "  --threads N            threads for the analysis, at most 1024 (default: every core)\n"
    "  --progress             show a progress line on standard error\n"
    "  --no-progress          never show it (default: shown when standard error is a terminal)\n"
    "  --help                 print this help\n"
    "  --version              print the version\n"
    "\n"
    "environment:\n"
    "  TARVELO_READER=ase     read every file through ASE instead of the built-in readers\n"
    "\n"
    "exit status:\n"
    "  0  the report was written (warnings may be on standard error)\n"
    "  1  no argument, or the file could not be read, held no frames, could not be analysed,\n"
    "     or an output could not be written\n"
    "  2  an unknown option or a bad option value\n";

static_assert(core::maxAnalysisThreads == 1024, "the help text names the cap");

int parseThreads(const std::string& text) {
  int threads = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
  const bool whole = !text.empty() && end == text.data() + text.size();
  if (whole && (error == std::errc::result_out_of_range ||
                (error == std::errc() && threads > core::maxAnalysisThreads)))
    throw std::runtime_error("--threads takes at most " + std::to_string(core::maxAnalysisThreads) +
                             " threads, not '" + text + "'.");
  if (!whole || error != std::errc() || threads < 1)
    throw std::runtime_error("--threads needs a whole number of at least 1, not '" + text + "'.");
  return threads;
}

int parseRingSizes(const std::string& text) {
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || size < 3 ||
      size > core::maximumRingSize)
    throw std::runtime_error("--ring-sizes needs a whole number from 3 to " +
                             std::to_string(core::maximumRingSize) + ", not '" + text + "'.");
  return size;
}

/// The options that take a value, as CLI11 is told of them below.
constexpr const char* valueOptions[] = {"--elements",   "--types",  "--atom-style", "--index",
                                        "--output",     "--report", "--annotate",   "--svg",
                                        "--ring-sizes", "--threads"};

/// An option written where a value belongs ("--svg --output x") would otherwise become the
/// value: a directory named "--output". A value that starts with "--" is taken only when it is
/// joined to its option ("--output=--svg").
std::optional<std::string> valueThatIsAnOption(const std::vector<std::string>& arguments) {
  for (std::size_t k = 0; k + 1 < arguments.size(); ++k) {
    const std::string& name = arguments[k];
    if (name == "--") break;
    const bool takesValue =
        std::find(std::begin(valueOptions), std::end(valueOptions), name) != std::end(valueOptions);
    if (!takesValue) continue;
    const std::string& value = arguments[k + 1];
    if (value.rfind("--", 0) == 0)
      return name + ": '" + value + "' is an option, not a value; write " + name + "=" + value +
             " for a value that starts with --.";
    ++k;
  }
  return std::nullopt;
}

ParsedCommandLine argumentError(const std::string& message) {
  ParsedCommandLine result;
  result.exitStatus = 2;
  result.standardError = std::string(programName) + ": " + message + "\n";
  return result;
}

}  // namespace

ParsedCommandLine parseAnalyzerCommandLine(const std::vector<std::string>& arguments) {
  CLI::App app;
  app.set_help_flag();
  app.allow_windows_style_options(false);

  std::vector<std::string> positionals;
  std::string elements, types, atomStyle, index, output, report, annotate, svg, threads, ringSizes;
  bool help = false, version = false, progress = false, noProgress = false;
  app.add_option("positionals", positionals);
  app.add_flag("--help,-h", help);
  app.add_flag("--version", version);
  CLI::Option* elementsOption = app.add_option("--elements", elements);
  CLI::Option* typesOption = app.add_option("--types", types);
  elementsOption->excludes(typesOption);
  app.add_option("--atom-style", atomStyle);
  CLI::Option* indexOption = app.add_option("--index", index);
  app.add_option("--output", output);
  app.add_option("--report", report);
  app.add_option("--annotate", annotate);
  app.add_option("--svg", svg);
  CLI::Option* threadsOption = app.add_option("--threads", threads);
  CLI::Option* ringSizesOption = app.add_option("--ring-sizes", ringSizes);
  CLI::Option* progressOption = app.add_flag("--progress", progress);
  CLI::Option* noProgressOption = app.add_flag("--no-progress", noProgress);
  progressOption->excludes(noProgressOption);

  if (const auto misplaced = valueThatIsAnOption(arguments)) return argumentError(*misplaced);
  try {
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return argumentError(error.what());
  }

  ParsedCommandLine result;
  if (help) {
    result.standardOutput = helpText;
    return result;
  }
  if (version) {
    result.standardOutput = std::string(programName) + " " + TARVELO_VERSION + "\n";
    return result;
  }
  if (positionals.empty()) {
    result.exitStatus = 1;
    result.standardError = usageLine;
    return result;
  }

  AnalyzerOptions options;
  options.path = positionals[0];
  if (positionals.size() > 1) options.format = positionals[1];
  try {
    if (!elements.empty() || elementsOption->count() > 0) options.typeElements = parseElementList(elements);
    if (!types.empty() || typesOption->count() > 0) options.typeElements = parseTypeMap(types);
  } catch (const std::exception& error) {
    return argumentError(std::string(elementsOption->count() > 0 ? "--elements" : "--types") + ": " +
                         error.what());
  }
  if (!atomStyle.empty() || app.get_option("--atom-style")->count() > 0) {
    if (atomStyle != "atomic" && atomStyle != "charge" && atomStyle != "molecular" && atomStyle != "full")
      return argumentError("--atom-style: '" + atomStyle +
                           "' is not one of atomic, charge, molecular, full.");
    options.atomStyle = atomStyle;
  }
  if (indexOption->count() > 0) {
    try {
      options.selection = core::parseFrameSelection(index);
      options.selectionGiven = true;
    } catch (const std::exception& error) {
      return argumentError(std::string("--index: ") + error.what());
    }
  }
  const auto needsValue = [&](const char* name, const std::string& value) {
    return app.get_option(name)->count() > 0 && value.empty();
  };
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--output", &output},
                                    {"--annotate", &annotate},
                                    {"--svg", &svg}})
    if (needsValue(name, *value)) return argumentError(std::string(name) + ": the path is empty.");
  options.output = output;
  options.annotate = annotate;
  options.svgDirectory = svg;
  if (app.get_option("--report")->count() > 0) {
    if (report == "csv")
      options.report = ReportFormat::Csv;
    else if (report != "json")
      return argumentError("--report: '" + report + "' is not one of json, csv.");
  }
  if (threadsOption->count() > 0) {
    try {
      options.threads = parseThreads(threads);
    } catch (const std::exception& error) {
      return argumentError(error.what());
    }
  }
  if (ringSizesOption->count() > 0) {
    try {
      options.ringSizes = parseRingSizes(ringSizes);
    } catch (const std::exception& error) {
      return argumentError(error.what());
    }
  }
  if (progress) options.progress = true;
  if (noProgress) options.progress = false;
  result.options = std::move(options);
  return result;
}

}  // namespace tarvelo::tools
