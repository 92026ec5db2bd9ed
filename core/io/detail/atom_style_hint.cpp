/*
 * Adds advice on giving the atom style to messages that mention it, for LAMMPS data read without
 * one.
 */
#include "tarvelo/io/detail/atom_style_hint.hpp"

namespace tarvelo::core::detail {

std::string withAtomStyleHint(const std::string& message, const std::string& format, bool styleGiven,
                              std::string_view option) {
  const bool aboutStyle = message.find("style") != std::string::npos || message.find("Style") != std::string::npos;
  if (format != "lammps-data" || styleGiven || !aboutStyle) return message;
  // Joins cleanly either way: "Bad style." gains a space, "Bad style" a full stop and a space.
  return message + (message.ends_with('.') ? " " : ". ") +
         "If the Atoms line does not name the atom style, give it with " + std::string(option) +
         " (atomic, charge, molecular or full).";
}

}  // namespace tarvelo::core::detail
