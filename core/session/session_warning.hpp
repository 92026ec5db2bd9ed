#pragma once

// What a session tells its user besides the results, as records: each front end says them in
// its own words and with its own option names.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvelo::core {

/// What a warning is about.
enum class SessionWarningKind : std::uint8_t {
  CellCompleted,       ///< a periodic frame's flat cell had its non-periodic axes filled in (first such frame)
  PeriodicityIgnored,  ///< a periodic frame's cell spans no volume and was analysed as none (first such frame)
  NoAtoms,             ///< the frame has no atoms: its report is all zeros
  NoCarbon,            ///< the frame has no carbon atoms: its report is all zeros
  /// Frames of a LAMMPS file read without an element map hold only the first elements, as type
  /// numbers read as atomic numbers do; said once, at the end of the file.
  TypeNumbers,
  /// The reader took the elements of a LAMMPS data file's types from their masses (`text` says
  /// which); the front end adds how to give others.
  ElementsFromMasses,
  ReaderNote,  ///< another sentence of the reader about what the file does not say or gets wrong (`text`)
  ReaderEnd,   ///< the reader's sentence about the whole file, known at its end (`text`)
  /// The periodicity given stood for other flags the file gives, from `frame` on (`text`, in the
  /// option names of SessionRequest::names); said once, at the end of the file.
  PeriodicityGiven,
};

/// One warning of a session.
struct SessionWarning {
  SessionWarningKind kind = SessionWarningKind::NoAtoms;  ///< what it is about
  std::size_t frame = 0;   ///< index in the file of the frame it is about; of the first, for TypeNumbers
  std::size_t frames = 1;  ///< TypeNumbers: how many frames
  std::string text;        ///< ElementsFromMasses, ReaderEnd: the reader's sentence, without an end
};

}  // namespace tarvelo::core
