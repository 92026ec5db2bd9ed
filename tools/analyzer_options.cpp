/*
 * Turns the command line of the analyzer into either a filled-in set of options or the text and
 * exit status to end with. One table of declarations feeds the help text, the parser and two
 * checks that look at the raw arguments before CLI11 does. Those checks catch mistakes that CLI11
 * would take as valid input or report less clearly. After parsing come help and version, then a
 * missing file, then a misplaced format argument, and last the conversion of each value. The first
 * problem found ends the run of checks, and options are handed over only when every step has
 * passed.
 */
#include "analyzer_options.hpp"

#include "tarvelo/io/element_map.hpp"
#include "printable_text.hpp"

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/analysis/ring_statistics.hpp"
#include "tarvelo/io/trajectory_formats.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>

#ifndef TARVELO_VERSION
// Fallback for builds that do not define the macro, so that --version still prints a line.
#define TARVELO_VERSION "unknown"
#endif

namespace tarvelo::tools {
namespace {

constexpr const char* programName = "tarvelo-ring-percolation-analyze";
constexpr const char* usageLine = "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format]\n";

/// One option of the command line: its name, the placeholder of its value (none for a flag) and
/// its line of help. The help text and the parser are both made from this table.
struct OptionDeclaration {
  const char* name;
  const char* value;  ///< nullptr for a flag
  // A std::string, unlike the other two members, because some help lines are put together at run
  // time from limits and format titles.
  std::string help;
};

// The table is built on the first call rather than at program start, because it calls
// core::binaryFormatTitles(). A new entry is accepted by the parser and shown in the help at once,
// but has no effect until parseAnalyzerCommandLine reads its value.
const std::vector<OptionDeclaration>& optionDeclarations() {
  static const std::vector<OptionDeclaration> declarations{
      {"--elements", "C,O,H", "elements of LAMMPS atom types 1, 2, 3, ... in type order"},
      {"--types", "1=C,2=O,3=H", "the same map written per type"},
      {"--atom-style", "STYLE", "atom style of a LAMMPS data file: atomic, charge, molecular, full"},
      {"--topology", "FILE",
       "a file of the same atoms that names their elements, for " + core::binaryFormatTitles() +
           " files, a .gro file or a LAMMPS dump of types (a data file)"},
      {"--pbc", "T,T,F", "periodicity along a, b, c for every frame, for files that do not carry it (DCD, XTC)"},
      {"--cell", "A,B,C[,AL,BE,GA]", "the cell (Å, degrees) of a file that has none, periodic unless --pbc says otherwise"},
      {"--index", "SEL", "frames to analyse, in ASE's syntax: 5, -1, 10:, ::10, 100:200:5"},
      {"--output", "FILE", "write the report to FILE (replaced only by a complete report)"},
      {"--report", "json|csv", "report format (default json)"},
      {"--annotate", "FILE", "write every analysed frame with per-atom results as extended XYZ"},
      {"--svg", "DIR", "write a picture of every analysed frame and of the run's course into DIR"},
      {"--distributions", "FILE", "write bond-length, bond-angle and coordination histograms of the frames as CSV"},
      {"--ring-sizes", "MAX",
       "also count the shortest-path rings of every size from 3 to MAX (at most " +
           std::to_string(core::maximumRingSize) + ")"},
      {"--chemistry", nullptr,
       "also count carbons by neighbours, groups, unclassified oxygens, fragments and molecules"},
      {"--intact-rule", "RULE", "what keeps a ring from being intact: groups (default), oxygen, pristine"},
      {"--bond-cutoff", "PAIR=DIST", "bond two elements up to DIST Å, as in C-C=1.85 (repeatable)"},
      {"--threads", "N",
       "threads for the analysis, at most " + std::to_string(core::maxAnalysisThreads) +
           " (default: every core)"},
      {"--progress", nullptr, "show a progress line on standard error"},
      {"--no-progress", nullptr, "never show it (default: shown when standard error is a terminal)"},
      {"--help", nullptr, "print this help"},
      {"--version", nullptr, "print the version"},
  };
  return declarations;
}

/// "  NAME VALUE" in a column of 25 characters, then the help.
void appendOptionLine(std::string& text, std::string left, const std::string& help) {
  // Pads to 23 characters, which with the two leading spaces makes 25. At least one space is kept:
  // "--cell A,B,C[,AL,BE,GA]" is already 23 long, so it grows to 24 and its help starts one column
  // further right.
  left.resize(std::max<std::size_t>(left.size() + 1, 23), ' ');
  text += "  " + left + help + "\n";
}

std::string helpText() {
  std::string text =
      "usage: tarvelo-ring-percolation-analyze <trajectory-file> [ase-format] [options]\n"
      "\n"
      "Finds the six-membered carbon rings of every frame, which of them are intact (no carbon in an\n"
      "oxygen functional group), the domains of intact rings and whether one percolates, and prints\n"
      "one JSON object per frame.\n"
      "\n";
  appendOptionLine(text, "<trajectory-file>", "the file to analyse");
  appendOptionLine(text, "[ase-format]", "an ASE format name, when the file name does not tell it");
  text += "\noptions:\n";
  for (const OptionDeclaration& option : optionDeclarations())
    appendOptionLine(text, option.value ? std::string(option.name) + " " + option.value : option.name,
                     option.help);
  text +=
      "\n"
      "environment:\n";
  appendOptionLine(text, "TARVELO_READER=ase", "read every file through ASE instead of the built-in readers");
  // Of these statuses, parseAnalyzerCommandLine sets 1 for a missing file argument and 2 for bad
  // arguments; keep the list in step with it.
  text +=
      "\n"
      "exit status:\n"
      "  0  the report was written (warnings may be on standard error)\n"
      "  1  no argument, or the file could not be read, held no frames, could not be analysed,\n"
      "     or an output could not be written\n"
      "  2  an unknown option, a bad option value, an option given twice, or a format argument\n"
      "     that is an element list or a second file name (the message says what was meant)\n"
      "  3  the report covers the frames before the point where the input ends (a file that ends\n"
      "     inside a frame, as one still being written does; a warning says where)\n";
  return text;
}

// Reads the whole text as a decimal int. std::from_chars accepts no leading space or plus sign, so
// " 4" and "+4" are refused like "4x".
int parseThreads(const std::string& text) {
  int threads = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
  // For a number too large for int, from_chars still moves end past all its digits. So
  // "99999999999" counts as whole and gets the message about the maximum, while "4x", "0" and the
  // empty text get the one about a whole number.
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
  // Every failure shares one message that gives the range. Comparing end with the end of the text
  // is what refuses "6.5", where from_chars would stop after the 6 and report success.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || size < 3 ||
      size > core::maximumRingSize)
    throw std::runtime_error("--ring-sizes needs a whole number from 3 to " +
                             std::to_string(core::maximumRingSize) + ", not '" + text + "'.");
  return size;
}

/// An option written where a value belongs ("--svg --output x") would otherwise become the
/// value: a directory named "--output". A value that starts with "--" is taken only when it is
/// joined to its option ("--output=--svg").
std::optional<std::string> valueThatIsAnOption(const std::vector<std::string>& arguments) {
  const auto& declarations = optionDeclarations();
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string& name = arguments[k];
    // After "--" the arguments are positional, so a file name that looks like an option is not
    // checked.
    if (name == "--") break;
    // "--output=" with nothing after it would take the next argument as its value too.
    if (std::any_of(declarations.begin(), declarations.end(), [&](const OptionDeclaration& o) {
          return o.value != nullptr && name == std::string(o.name) + "=";
        }))
      return name.substr(0, name.size() - 1) + ": the value after '=' is empty.";
    // Only the bare name matches. "--output=--svg" is a single argument that equals no name, which
    // is how the joined form gets through.
    const bool takesValue =
        std::any_of(declarations.begin(), declarations.end(),
                    [&](const OptionDeclaration& o) { return o.value != nullptr && name == o.name; });
    // An option that takes a value but stands last has nothing to inspect here; the missing value
    // is left for CLI11 to report.
    if (!takesValue || k + 1 == arguments.size()) continue;
    const std::string& value = arguments[k + 1];
    // Any value with two leading dashes is refused, whether or not it names a known option. A
    // single dash passes, as it must for "--index -1".
    if (value.rfind("--", 0) == 0)
      return name + ": '" + value + "' is an option, not a value; write " + name + "=" + value +
             " for a value that starts with --.";
    ++k;
  }
  return std::nullopt;
}

/// The one option with a value that may be given again: each adds pairs to the others'.
constexpr const char* repeatableOption = "--bond-cutoff";

/// An option with a value given twice: which of the values was meant? (A flag given twice means
/// what it means once.)
std::optional<std::string> repeatedOption(const std::vector<std::string>& arguments) {
  // Counts both spellings under one name, so "--output a --output=b" reaches two. It relies on
  // valueThatIsAnOption having run first: otherwise the value in "--svg --output" would be counted
  // as an option.
  std::map<std::string, int> seen;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    for (const OptionDeclaration& option : optionDeclarations()) {
      const std::string name = option.name;
      if (name == repeatableOption) continue;
      // The "=" in the prefix test keeps an option from matching a longer one whose name merely
      // begins with its own.
      if (!option.value || (argument != name && argument.rfind(name + "=", 0) != 0)) continue;
      if (++seen[name] == 2) return name + " is given twice; give it once.";
    }
  }
  return std::nullopt;
}

// Uses the parser of --elements itself as the test, so the text counts as a list exactly when that
// option would accept it.
bool isElementList(const std::string& text) {
  try {
    core::parseElementList(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

/// "2=O" or "2=O,3=H": entries of a type map, not necessarily all of it.
bool isTypeEntries(const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    // With no further comma, find returns npos and min turns it into the text's length, which
    // marks the last entry. For "2=O,3=H" the first entry ends at 3, the second starts at 4 and
    // ends at 7, the length, and the loop returns true.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string entry = text.substr(start, comma - start);
    const std::size_t equals = entry.find('=');
    // The first character that is not a digit must be the "=" itself, so "a=O" and "=O" fail. A
    // trailing comma, as in "2=O,", leaves an empty last entry without "=", which fails too.
    if (equals == std::string::npos || equals == 0 ||
        entry.find_first_not_of("0123456789") != equals || !isElementList(entry.substr(equals + 1)))
      return false;
    if (comma == text.size()) return true;
    start = comma + 1;
  }
}

/// The format argument that is no format but what the user probably meant: elements written
/// apart ("--elements C O H" makes O the format) or a second file. Nothing when the format may
/// be a format name: ASE's are lower case, without dots or slashes.
std::optional<std::string> misplacedFormat(const std::vector<std::string>& positionals, const std::string& elements,
                                           const std::string& types) {
  if (positionals.size() < 2) return std::nullopt;
  const std::string& format = positionals[1];
  // Rebuilds the list the user probably meant, to quote it in the message. For "run.dump
  // --elements C O H" the option holds C and the positionals are run.dump, O and H, so it starts
  // from "C" and returns "C,O,H". It stops at the first positional that does not fit.
  const auto joined = [&](const std::string& first, bool (*fits)(const std::string&)) {
    std::string list = first;
    for (std::size_t k = 1; k < positionals.size() && fits(positionals[k]); ++k)
      list += (list.empty() ? "" : ",") + positionals[k];
    return list;
  };
  const std::string taken = "'" + format + "' is taken as the file format, but ";
  if (isElementList(format))
    return taken + "it is " + (format.find(',') == std::string::npos ? "an element" : "a list of elements") +
           ": elements are written joined by commas, as in --elements " + joined(elements, isElementList) + ".";
  if (isTypeEntries(format))
    return taken + "it maps atom types to elements: the map is written joined by commas, as in --types " +
           joined(types, isTypeEntries) + ".";
  // A name with a capital is no format name either: given as one, an existing file is a second file
  // (POSCAR, CONTCAR).
  std::error_code ignored;
  // A capital alone is not enough to refuse the argument; a file of that name must exist as well.
  // A lower-case name without a dot or slash stays a format even when such a file exists. The
  // error_code overload makes a failed lookup count as no file instead of throwing.
  const bool capital = std::any_of(format.begin(), format.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  if (format.find_first_of("./") != std::string::npos || (capital && std::filesystem::exists(format, ignored)))
    return taken + "it looks like a second file; the analyzer reads one file per run (after the file may come "
                   "an ASE format name, such as extxyz).";
  return std::nullopt;
}

// The common exit for bad arguments: status 2, one line on standard error and no options set.
// Messages can quote what the user typed, so the text goes through printable first.
ParsedCommandLine argumentError(const std::string& message) {
  ParsedCommandLine result;
  result.exitStatus = 2;
  result.standardError = std::string(programName) + ": " + printable(message) + "\n";
  return result;
}

}  // namespace

// Either result.options is set, or the result carries the text to print and the status to exit
// with. Parse failures and the exceptions caught around each value conversion become such results
// through argumentError, so they do not reach the caller.
ParsedCommandLine parseAnalyzerCommandLine(const std::vector<std::string>& arguments) {
  CLI::App app;
  // Removes CLI11's built-in help flag. The table declares --help itself, and adding the same name
  // twice would make CLI11 throw; the text then comes from helpText.
  app.set_help_flag();
  // Keeps an argument that starts with a slash, such as an absolute path, from being read as an
  // option.
  app.allow_windows_style_options(false);

  std::vector<std::string> positionals;
  app.add_option("positionals", positionals);
  // CLI11 keeps references to these entries and writes through them during the parse. A std::map
  // leaves its entries in place while others are added, so references taken earlier in the loop
  // stay valid.
  std::map<std::string, std::string> values;
  std::map<std::string, bool> flags;
  std::vector<std::string> bondCutoffs;
  for (const OptionDeclaration& option : optionDeclarations()) {
    const std::string name = option.name == std::string("--help") ? "--help,-h" : option.name;
    // Bound to a vector, the option could otherwise take several arguments at once. Limiting it to
    // one per use leaves the file in "--bond-cutoff C-C=1.85 run.xyz" as a positional, while
    // TakeAll gathers the values of repeated uses.
    if (name == repeatableOption)
      app.add_option(name, bondCutoffs)
          ->expected(1)
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    else if (option.value)
      app.add_option(name, values[option.name]);
    else
      app.add_flag(name, flags[option.name]);
  }
  // Both options fill options.typeElements, so giving the two together is a parse error rather
  // than one silently replacing the other.
  app.get_option("--elements")->excludes(app.get_option("--types"));
  app.get_option("--progress")->excludes(app.get_option("--no-progress"));
  CLI::Option* elementsOption = app.get_option("--elements");
  CLI::Option* typesOption = app.get_option("--types");
  CLI::Option* indexOption = app.get_option("--index");
  CLI::Option* threadsOption = app.get_option("--threads");
  CLI::Option* ringSizesOption = app.get_option("--ring-sizes");
  // These references are bound before the parse and read after it. The keys must match the table's
  // names exactly: operator[] would answer a misspelt one with a new, empty entry and no error.
  const std::string& elements = values["--elements"];
  const std::string& types = values["--types"];
  const std::string& atomStyle = values["--atom-style"];
  const std::string& topology = values["--topology"];
  const std::string& pbc = values["--pbc"];
  const std::string& cell = values["--cell"];
  const std::string& index = values["--index"];
  const std::string& output = values["--output"];
  const std::string& report = values["--report"];
  const std::string& annotate = values["--annotate"];
  const std::string& svg = values["--svg"];
  const std::string& distributions = values["--distributions"];
  const std::string& threads = values["--threads"];
  const std::string& ringSizes = values["--ring-sizes"];
  const std::string& intactRule = values["--intact-rule"];
  const bool& chemistry = flags["--chemistry"];
  const bool& help = flags["--help"];
  const bool& version = flags["--version"];
  const bool& progress = flags["--progress"];
  const bool& noProgress = flags["--no-progress"];

  // Both checks need the arguments as typed, since after the parse a swallowed option is just an
  // ordinary value.
  if (const auto misplaced = valueThatIsAnOption(arguments)) return argumentError(*misplaced);
  if (const auto repeated = repeatedOption(arguments)) return argumentError(*repeated);
  try {
    // This overload of CLI11's parse takes the arguments from the back of the vector, so they have
    // to be handed over in reverse.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    return argumentError(error.what());
  }

  ParsedCommandLine result;
  // Comes before the file check and the value conversions, so "--help --threads 0" prints the
  // help. An unknown option beside --help still fails, because the parse has already ended in an
  // error.
  if (help) {
    result.standardOutput = helpText();
    return result;
  }
  if (version) {
    result.standardOutput = std::string(programName) + " " + TARVELO_VERSION + "\n";
    return result;
  }
  // A missing file gives status 1 and the short usage line, not the status 2 of argumentError.
  if (positionals.empty()) {
    result.exitStatus = 1;
    result.standardError = usageLine;
    return result;
  }

  // Runs before the values are converted, so that "--elements C O H" is answered with the joined
  // list instead of going on with C alone.
  if (const auto misplaced = misplacedFormat(positionals, elements, types)) return argumentError(*misplaced);

  AnalyzerOptions options;
  options.path = positionals[0];
  if (positionals.size() > 1) options.format = positionals[1];
  try {
    // The count tells an option given with an empty value from one that is absent, so the empty
    // text still reaches the parser.
    if (!elements.empty() || elementsOption->count() > 0) options.typeElements = core::parseElementList(elements);
    if (!types.empty() || typesOption->count() > 0) options.typeElements = core::parseTypeMap(types);
  } catch (const std::exception& error) {
    // At most one of the two options can be present here, so the count is enough to name the one
    // that failed.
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
      // Records that --index was typed, which the selection alone might not show when it covers
      // every frame.
      options.selectionGiven = true;
    } catch (const std::exception& error) {
      return argumentError(std::string("--index: ") + error.what());
    }
  }
  // An absent option leaves its path empty in the options. An empty path typed by the user would
  // look the same, so it is refused here.
  const auto needsValue = [&](const char* name, const std::string& value) {
    return app.get_option(name)->count() > 0 && value.empty();
  };
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"--output", &output},
                                    {"--annotate", &annotate},
                                    {"--svg", &svg},
                                    {"--distributions", &distributions}})
    if (needsValue(name, *value)) return argumentError(std::string(name) + ": the path is empty.");
  if (needsValue("--topology", topology)) return argumentError("--topology: the path is empty.");
  options.topology = topology;
  try {
    if (app.get_option("--pbc")->count() > 0) options.overrides.pbc = core::parsePeriodicity(pbc);
  } catch (const std::exception& error) {
    return argumentError(std::string("--pbc: ") + error.what());
  }
  try {
    if (app.get_option("--cell")->count() > 0) options.overrides.cell = core::parseCellParameters(cell);
  } catch (const std::exception& error) {
    return argumentError(std::string("--cell: ") + error.what());
  }
  options.output = output;
  options.annotate = annotate;
  options.svgDirectory = svg;
  options.distributions = distributions;
  // "json" assigns nothing and relies on the default of options.report, which the help gives as
  // json.
  if (app.get_option("--report")->count() > 0) {
    if (report == "csv")
      options.report = ReportFormat::Csv;
    else if (report != "json")
      return argumentError("--report: '" + report + "' is not one of json, csv.");
  }
  if (threadsOption->count() > 0) {
    try {
      // parseThreads and parseRingSizes name their option in their own messages, so no prefix is
      // added as is done for --index or --cell.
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
  if (app.get_option("--intact-rule")->count() > 0) {
    try {
      options.intactRule = core::intactRuleNamed(intactRule);
    } catch (const std::exception& error) {
      return argumentError(std::string("--intact-rule: ") + error.what());
    }
  }
  try {
    // One text may hold several pairs, and the option may be repeated; all pairs go into the same
    // list in the order they were typed.
    for (const std::string& text : bondCutoffs)
      for (const core::BondCutoff& cutoff : core::parseBondCutoffs(text)) core::addBondCutoff(options.bondCutoffs, cutoff);
  } catch (const std::exception& error) {
    return argumentError(std::string("--bond-cutoff: ") + error.what());
  }
  options.chemistry = chemistry;
  // Three outcomes: forced on, forced off, or left at its default when neither flag is given. The
  // exclusion set up before the parse means at most one of these lines takes effect.
  if (progress) options.progress = true;
  if (noProgress) options.progress = false;
  result.options = std::move(options);
  return result;
}

}  // namespace tarvelo::tools
