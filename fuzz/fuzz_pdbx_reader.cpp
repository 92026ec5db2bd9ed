// The reader on arbitrary bytes: no fault, only runtime errors; whatever it reads with labels the
// writer can quote, the writer writes and the reader reads back with the same atoms and labels
// (defaults filled in).
#include "tarvelo/pdbx/cif_tokens.hpp"
#include "tarvelo/pdbx/pdbx_reader.hpp"
#include "tarvelo/pdbx/pdbx_writer.hpp"
#include "tarvelo/structure/element_table.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace tarvelo::core;

void check(bool condition) {
  if (!condition) std::abort();
}

// Within the 3-decimal rounding of the writer and one more rounding when read back.
bool samePosition(double written, double read) {
  if (std::isnan(written)) return std::isnan(read);
  if (std::isinf(written)) return read == written;
  return std::abs(read - written) <= 5e-4 * (1 + 1e-9) + std::abs(written) * 4.5e-16;
}

const std::string& scratchPath() {
  static const std::string path = "/tmp/tarvelo_fuzz_pdbx_" + std::to_string(::getpid()) + ".cif";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  Structure read;
  try {
    read = readPdbxStream(input, "fuzz.cif");
  } catch (const std::runtime_error&) {
    return 0;
  }
  check(!read.atoms.empty() && read.atomLabels.size() == read.atoms.size());

  // The writer refuses only labels that no quoting keeps in one token (control characters,
  // bytes that are not UTF-8, reserved starts holding both quotes); it must accept the rest.
  bool writable = true;
  for (const ResidueInfo& label : read.atomLabels)
    for (const std::string* text : {&label.chainId, &label.residueName, &label.atomName})
      writable = writable && cifQuotingFor(*text) != CifQuoting::Impossible;
  try {
    writePdbxFile(read, scratchPath());
  } catch (const std::runtime_error&) {
    check(!writable);
    return 0;
  }
  check(writable);
  const Structure back = readPdbxFile(scratchPath());
  std::remove(scratchPath().c_str());  // libFuzzer may leave without running exit handlers
  check(back.atoms.size() == read.atoms.size());
  for (std::size_t i = 0; i < read.atoms.size(); ++i) {
    const Atom& atom = read.atoms[i];
    check(back.atoms[i].atomicNumber == atom.atomicNumber);
    check(samePosition(atom.position.x, back.atoms[i].position.x));
    check(samePosition(atom.position.y, back.atoms[i].position.y));
    check(samePosition(atom.position.z, back.atoms[i].position.z));
    const ResidueInfo& label = read.atomLabels[i];
    const ResidueInfo& again = back.atomLabels[i];
    const std::string symbol = elementOf(atom.atomicNumber).symbol;
    check(again.chainId == (label.chainId.empty() ? "A" : label.chainId));
    check(again.residueName == (label.residueName.empty() ? symbol : label.residueName));
    check(again.atomName == (label.atomName.empty() ? symbol : label.atomName));
    check(again.residueSeq == (label.residueSeq != 0 ? label.residueSeq : static_cast<int>(i + 1)));
  }
  return 0;
}
