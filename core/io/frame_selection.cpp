/*
 * Parses index and slice text into optional bounds and a step, then turns these into a plain range
 * once the number of frames is known. Negative bounds are kept as written in between, because they
 * count from the end; needsFrameCount tells a caller whether it has to count the frames before
 * resolving.
 */
#include "tarvelo/io/frame_selection.hpp"

#include "tarvelo/structure/detail/fail.hpp"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace tarvelo::core {
namespace {

[[noreturn]] void notASelection(const std::string& text) {
  detail::failAs<UsageError>("'" + text +
                     "' is not a frame selection; use an index (5, -1) or a slice (10:, ::10, 100:200:5).");
}

std::optional<std::int64_t> parseBound(const std::string& text, std::string_view field) {
  if (field.empty()) return std::nullopt;
  // Python's int() takes a leading '+' too.
  if (field.front() == '+') field.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // Also catches a lone "+", which is empty once its sign is removed.
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) notASelection(text);
  return value;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

FrameSelection parseFrameSelection(const std::string& text) {
  std::vector<std::string_view> fields;
  std::string_view rest = text;
  // Each colon closes a field and the remainder is added after the loop, so ":" gives two empty
  // fields and "100:200:5" gives three.
  for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
    fields.push_back(trimmed(rest.substr(0, colon)));
  fields.push_back(trimmed(rest));
  if (fields.size() > 3) notASelection(text);

  FrameSelection selection;
  selection.text = text;
  if (fields.size() == 1) {
    if (fields[0].empty()) notASelection(text);
    // The optional holds a value here, since an empty field was refused just above.
    const std::int64_t index = *parseBound(text, fields[0]);
    selection.start = index;
    // ASE turns index i into slice(i, i + 1 or None): -1 means "to the end". The largest index
    // has no next one: nothing lies beyond it anyway.
    if (index != -1) selection.stop = index == INT64_MAX ? index : index + 1;
    return selection;
  }
  selection.start = parseBound(text, fields[0]);
  selection.stop = parseBound(text, fields[1]);
  if (fields.size() == 3) {
    const auto step = parseBound(text, fields[2]);
    if (step && *step == 0) throw UsageError("'" + text + "' has a step of zero.");
    if (step && *step < 0)
      throw UsageError("'" + text + "' has a negative step; frames are read in file order only.");
    if (step) selection.step = *step;
  }
  return selection;
}

bool needsFrameCount(const FrameSelection& selection) {
  return (selection.start && *selection.start < 0) || (selection.stop && *selection.stop < 0);
}

FrameRange resolveFrameSelection(const FrameSelection& selection, std::size_t frameCount) {
  // Counts a negative bound back from the end and stops at 0: of 100 frames, -3 gives 97 and -200
  // gives 0. INT64_MIN has no positive counterpart in its type, so its magnitude is written out as
  // an unsigned number.
  const auto bound = [&](const std::optional<std::int64_t>& value, std::size_t absent) -> std::size_t {
    if (!value) return absent;
    if (*value >= 0) return static_cast<std::size_t>(*value);
    // |value| may exceed any frame count; compared before subtracting, nothing overflows.
    const std::uint64_t back = *value == INT64_MIN ? std::uint64_t{1} << 63 : std::uint64_t(-*value);
    return back >= frameCount ? 0 : frameCount - static_cast<std::size_t>(back);
  };
  FrameRange range;
  range.first = bound(selection.start, 0);
  // An absent stop becomes SIZE_MAX, not frameCount, so a selection without negative bounds
  // resolves without the count.
  range.stop = bound(selection.stop, SIZE_MAX);
  range.step = static_cast<std::size_t>(selection.step);
  return range;
}

}  // namespace tarvelo::core
