#pragma once

#include "tarvelo/analysis/analysis_options.hpp"
#include "tarvelo/io/frame_overrides.hpp"
#include "tarvelo/io/frame_selection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::tools {

enum class ReportFormat { Json, Csv };

/// Everything the command line asks of one run.
struct AnalyzerOptions {
  std::string path;                        ///< the trajectory file, as given
  std::string format;                      ///< ASE format name; empty = guessed
  std::vector<std::int32_t> typeElements;  ///< atomic number of LAMMPS type t at t-1; empty = no map
  std::string atomStyle;                   ///< LAMMPS data atom style; empty = from the file
  std::string topology;                    ///< file naming the elements of a binary trajectory; empty = none
  core::FrameOverrides overrides;          ///< --pbc and --cell: periodicity and cell of every frame
  core::FrameSelection selection;               ///< frames to analyse; all by default
  bool selectionGiven = false;             ///< --index was given
  std::string output;                      ///< report file; empty = standard output
  ReportFormat report = ReportFormat::Json;
  std::string annotate;          ///< extended-XYZ file of per-atom results; empty = none
  std::string svgDirectory;      ///< directory of pictures; empty = none
  std::string distributions;     ///< CSV file of the bond distributions; empty = none
  int threads = 0;               ///< frames analysed at once; 0 = every core
  int ringSizes = 0;             ///< largest size of the ring statistics; 0 = none
  bool chemistry = false;        ///< also the chemistry census of every frame
  core::IntactRule intactRule = core::IntactRule::Groups;  ///< what keeps a ring from being intact
  std::vector<core::BondCutoff> bondCutoffs;               ///< per element pair; empty = the radii rule everywhere
  std::optional<bool> progress;  ///< empty = only when standard error is a terminal
};

/// What the command line asks for: a run, or a text to print and an exit status.
struct ParsedCommandLine {
  std::optional<AnalyzerOptions> options;  ///< set when there is something to analyse
  int exitStatus = 0;                      ///< when options is empty
  std::string standardOutput;              ///< --help, --version
  std::string standardError;               ///< usage line or the argument error
};

/// Parses the arguments after the program name. The positional form FILE [FORMAT] stays as it
/// always was (further positionals are ignored, no argument prints the usage line with exit 1);
/// an unknown option or a bad value is one line with exit 2.
ParsedCommandLine parseAnalyzerCommandLine(const std::vector<std::string>& arguments);

}  // namespace tarvelo::tools
