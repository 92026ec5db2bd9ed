#pragma once

#include "tarvelo/core_export.hpp"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::core {

/// Ordered map from `_atom_site` column name to its position in a row.
using CifColumnTable = std::map<std::string, int>;

/// The line without leading and trailing spaces, tabs, line feeds and carriage returns.
TARVELO_CORE_EXPORT std::string_view trimCifLine(std::string_view line);

/// Splits one line into tokens. A token that begins with ' or " runs to the next same quote
/// (or to the end of the line) and loses its quotes; any other token runs to white space.
TARVELO_CORE_EXPORT std::vector<std::string> tokenizeCifLine(const std::string& line);
/// The same rules, appending views into `line` to `tokens` (cleared first); for hot loops.
TARVELO_CORE_EXPORT void tokenizeCifLine(std::string_view line, std::vector<std::string_view>& tokens);

/// True for "", "." and "?".
TARVELO_CORE_EXPORT bool isCifNull(std::string_view text);

/// The number a value begins with, as in 5.4310(2) → 5.431; `fallback` for a null text,
/// a text that does not begin with a number, or a value out of the range of a double.
TARVELO_CORE_EXPORT double parseCifDouble(std::string_view text, double fallback);
/// The same reading; false where parseCifDouble gives its fallback.
TARVELO_CORE_EXPORT bool parseCifNumber(std::string_view text, double& value);
/// A base-10 integer read as strtol does; `fallback` for a null text, no digits, or a value
/// outside the 32-bit signed range.
TARVELO_CORE_EXPORT int parseCifInt(std::string_view text, int fallback);

/// How a text is written so that tokenizeCifLine, and any CIF reader, reads it back as one token.
enum class CifQuoting {
  Bare,          ///< as it is
  SingleQuotes,  ///< 'between single quotes'
  DoubleQuotes,  ///< "between double quotes" (the text holds a single quote)
  Impossible,  ///< see cifUnwritableReason
};

/// Texts holding white space or characters outside ASCII, or beginning with a quote, need quotes
/// to stay one token; so do texts that CIF reserves: those beginning with "_", "#", "$", "[",
/// "]" or ";", or with "data_", "save_", "loop_", "global_" or "stop_" in any case. Every other
/// text is written bare. The null marks "." and "?", control characters other than the tab,
/// bytes that are not UTF-8, and texts that need quotes but hold both quote characters cannot be
/// written at all.
TARVELO_CORE_EXPORT CifQuoting cifQuotingFor(std::string_view text);

/// Why a text cannot be written as one token, as the end of a sentence ("it holds ..."); empty
/// when it can.
TARVELO_CORE_EXPORT std::string cifUnwritableReason(std::string_view text);

/// The token at the column's position; empty when the table has no such column
/// or the row is too short for it.
TARVELO_CORE_EXPORT std::string cifColumn(const std::vector<std::string>& row, const CifColumnTable& columns,
                                          const std::string& name);

}  // namespace tarvelo::core
