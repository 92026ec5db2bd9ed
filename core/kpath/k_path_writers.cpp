/*
 * Turns a k-path into input text for ASE, CASTEP, Quantum ESPRESSO, VASP and SIESTA. Each writer
 * first filters out segments with fewer than two points, then checks labels, then the point count
 * and coordinates, and only then starts its text, so a refused path ends in an exception and not
 * in half a text. The filtered list holds pointers into the caller's path, and checks and output
 * both run over that same list. Four writers share the line label check and the fixed-width
 * coordinates; the ASE writer has a stricter label check and writes Python literals. No state is
 * kept between calls.
 */
#include "tarvelo/kpath/k_path_writers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelo::core {
namespace {

/// The segments that make a path: a single point has nowhere to go.
std::vector<const std::vector<KPoint>*> usableSegments(const KPath& path) {
  // These point into `path`, so the result must not outlive it; the writers use it only within
  // their own call.
  std::vector<const std::vector<KPoint>*> segments;
  for (const auto& segment : path)
    if (segment.size() >= 2) segments.push_back(&segment);
  return segments;
}

/// A negative count of points, or a coordinate that is not finite, would be written into the text
/// as it is ("-1", "nan"), for the calculation to fail on.
void checkPoints(const std::vector<const std::vector<KPoint>*>& segments, const char* countName, int count) {
  if (count < 0)
    throw std::runtime_error("The " + std::string(countName) + " must not be negative, not " +
                             std::to_string(count) + ".");
  // Only kept segments are looked at, so a nan in a one-point segment, which is not written, does
  // not stop the writer.
  for (const auto* segment : segments)
    for (const KPoint& point : *segment)
      if (!std::isfinite(point.k[0]) || !std::isfinite(point.k[1]) || !std::isfinite(point.k[2]))
        throw std::runtime_error("The k-point " + point.label +
                                 " has a coordinate that is not a finite number.");
}

/// Two spaces and the three coordinates, each %10.6f.
std::string coordinateTriple(const KPoint& point) {
  // The width 10 is a minimum: 0.5 is padded to "  0.500000", and the columns stay aligned for
  // values from -99.999999 to 999.999999.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "  %10.6f %10.6f %10.6f", point.k[0], point.k[1], point.k[2]);
  return buffer;
}

// Only the exact label "G" is replaced, here and in siestaLabel; "G1" or "Gamma" goes out
// unchanged.
std::string gammaLabel(const std::string& label) { return label == "G" ? "GAMMA" : label; }
std::string siestaLabel(const std::string& label) { return label == "G" ? "\\Gamma" : label; }

/// The text as a double-quoted Python literal, so no label can end the string early or
/// change what the generated script does.
std::string pythonStringLiteral(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass the `< 0x20` test; as
    // unsigned it does not, so UTF-8 labels are copied byte by byte.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': literal += "\\\\"; break;
      case '"': literal += "\\\""; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      case '\t': literal += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char escape[8];
          // Python's \x escape takes exactly two hex digits, so the zero padding matters: byte 1
          // followed by the letter "a" becomes \x01a and reads back as those two characters.
          std::snprintf(escape, sizeof escape, "\\x%02x", u);
          literal += escape;
        } else {
          literal += c;
        }
    }
  }
  return literal + "\"";
}

// Tab counts as a control character here as well; bytes from 0x80 up do not, so labels outside
// ASCII pass.
bool holdsControlCharacter(const std::string& label) {
  for (const char c : label) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// The codes' texts are line-oriented: a line break in a label would start a line of its own.
void checkLineLabels(const std::vector<const std::vector<KPoint>*>& segments) {
  for (const auto* segment : segments)
    for (const KPoint& point : *segment)
      if (holdsControlCharacter(point.label))
        throw std::runtime_error("The k-point label " + pythonStringLiteral(point.label) +
                                 " holds a control character, which would break the line it is written on.");
}

// ASE splits the path text into names with the pattern [A-Z][a-z0-9]*, so only labels of that
// form come back as themselves.
bool isAsePointName(const std::string& label) {
  // The ranges are written out so that the locale has no say. "M1" passes; "GX" fails at the
  // second capital, because ASE would read it as the two points G and X.
  if (label.empty() || label.front() < 'A' || label.front() > 'Z') return false;
  return std::all_of(label.begin() + 1, label.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

void checkAseLabels(const std::vector<const std::vector<KPoint>*>& segments) {
  for (const auto* segment : segments)
    for (const KPoint& point : *segment)
      if (!isAsePointName(point.label))
        throw std::runtime_error("The k-point label " + pythonStringLiteral(point.label) +
                                 " cannot be written into the ASE script: ASE reads the path as names made "
                                 "of one capital letter A to Z followed by lower-case letters a to z or "
                                 "digits (such as G, X, Gamma or M1).");
}

}  // namespace

std::string formatKPathAse(const KPath& path, int npoints) {
  const auto segments = usableSegments(path);
  checkAseLabels(segments);
  // This count is for the whole path, as ASE's bandpath takes it, where the other writers' counts
  // apply to one stretch between two points.
  checkPoints(segments, "number of points", npoints);
  std::string points;
  std::set<std::string> kept;
  for (const auto* segment : segments) {
    for (const KPoint& point : *segment) {
      // A Python dictionary needs one entry per label, and a path often returns to a point: G, X,
      // M, G gives three entries here, while the path text below still names four points.
      if (!kept.insert(point.label).second) continue;
      char coordinates[128];
      std::snprintf(coordinates, sizeof coordinates, "%.6f, %.6f, %.6f", point.k[0], point.k[1], point.k[2]);
      points += "    " + pythonStringLiteral(point.label) + ": np.array([" + coordinates + "]),\n";
    }
  }
  // Labels are joined with nothing between them, which works only because checkAseLabels made each
  // start with its sole capital: segments G, X, M and R, X give "GXM,RX".
  std::string pathText;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (s > 0) pathText += ',';
    for (const KPoint& point : *segments[s]) pathText += point.label;
  }
  return "#!/usr/bin/env python3\n"
         "# k-path generated by Tarvelo \u2014 band-structure path for ASE.\n"
         "# Attach it to your Atoms object's cell to sample k-points.\n"
         "import numpy as np\n"
         "from ase.io import read\n"
         "\n"
         "atoms = read(\"structure.extxyz\")  # EDIT ME: your structure file\n"
         "\n"
         "special_points = {\n" +
         points +
         "}\n"
         "path_string = " +
         pythonStringLiteral(pathText) +
         "  # \",\" = discontinuity\n"
         "\n"
         "bandpath = atoms.cell.bandpath(path=path_string,\n"
         "                               npoints=" +
         std::to_string(npoints) +
         ",\n"
         "                               special_points=special_points)\n"
         "print(bandpath)\n"
         "kpts = bandpath.kpts  # (npoints, 3) fractional k-points\n"
         "np.savetxt(\"kpath.dat\", kpts, header=str(bandpath.path))\n";
}

std::string formatKPathCastep(const KPath& path) {
  const auto segments = usableSegments(path);
  checkLineLabels(segments);
  // This block carries no count of points, so 0 is passed to get through the count test and have
  // the coordinates checked.
  checkPoints(segments, "number of points", 0);
  std::string text = "%BLOCK SPECTRAL_KPOINT_PATH\n";
  for (std::size_t s = 0; s < segments.size(); ++s) {
    for (const KPoint& point : *segments[s])
      text += coordinateTriple(point) + "  ! " + gammaLabel(point.label) + "\n";
    // The index runs over the kept segments, so three of them give two breaks, and a dropped
    // one-point segment leaves no stray break behind.
    if (s + 1 < segments.size()) text += "  break\n";
  }
  return text + "%ENDBLOCK SPECTRAL_KPOINT_PATH\n";
}

std::string formatKPathQe(const KPath& path, int pointsPerSegment) {
  const auto segments = usableSegments(path);
  checkLineLabels(segments);
  checkPoints(segments, "number of points per segment", pointsPerSegment);
  // The card states the number of its point lines before the first of them, so they are counted
  // ahead: segments of 3 and 2 points give 5.
  std::size_t total = 0;
  for (const auto* segment : segments) total += segment->size();
  std::string text = "K_POINTS crystal_b\n" + std::to_string(total) + "\n";
  const std::string weight = std::to_string(pointsPerSegment);
  for (const auto* segment : segments) {
    for (std::size_t i = 0; i < segment->size(); ++i) {
      const KPoint& point = (*segment)[i];
      // A weight covers the stretch from its own point to the next one. With 20 points per
      // segment, G, X, M gets 20, 20, 1, and the final 1 keeps the jump to the next segment from
      // being sampled.
      text += coordinateTriple(point) + " " + (i + 1 < segment->size() ? weight : "1") + " ! " +
              gammaLabel(point.label) + "\n";
    }
  }
  return text;
}

std::string formatKPathVasp(const KPath& path, int pointsPerLine) {
  const auto segments = usableSegments(path);
  checkLineLabels(segments);
  checkPoints(segments, "number of points per line", pointsPerLine);
  std::string text =
      "k-path generated by Tarvelo\n" + std::to_string(pointsPerLine) + "\nLine mode\nReciprocal\n";
  // Kept outside both loops, so that a blank line stands between any two blocks, also across
  // segments, but none before the first or after the last.
  bool first = true;
  for (const auto* segment : segments) {
    // Consecutive pairs share a point: G, X, M gives the blocks G to X and X to M, with X written
    // twice.
    for (std::size_t i = 0; i + 1 < segment->size(); ++i) {
      if (!first) text += "\n";
      first = false;
      for (const KPoint& point : {(*segment)[i], (*segment)[i + 1]})
        text += coordinateTriple(point) + "  ! " + gammaLabel(point.label) + "\n";
    }
  }
  return text;
}

std::string formatKPathSiesta(const KPath& path, int pointsPerLine) {
  const auto segments = usableSegments(path);
  checkLineLabels(segments);
  checkPoints(segments, "number of points per line", pointsPerLine);
  std::string text = "BandLinesScale ReciprocalLatticeVectors\n%block BandLines\n";
  for (const auto* segment : segments) {
    for (std::size_t i = 0; i < segment->size(); ++i) {
      const KPoint& point = (*segment)[i];
      char count[32];
      // The count belongs to the stretch that ends at this point, the reverse of the Quantum
      // ESPRESSO weight. The 1 on a segment's first point starts a new line: with 20 points, G, X,
      // M gets 1, 20, 20.
      std::snprintf(count, sizeof count, " %4d", i == 0 ? 1 : pointsPerLine);
      text += count + coordinateTriple(point) + "  " + siestaLabel(point.label) + "\n";
    }
  }
  return text + "%endblock BandLines\n";
}

}  // namespace tarvelo::core
