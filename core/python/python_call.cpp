/*
 * Both a missing runtime and a Python error end in failIn under the caller's context, and scripts
 * leave their results in the dict the caller passed.
 */
#include "tarvelo/python/detail/python_call.hpp"

#include "tarvelo/python/detail/live_runtime.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/eval.h>

namespace py = pybind11;

namespace tarvelo::core::detail {

void requirePythonRuntime(const std::string& context) {
  if (const std::string reason = pythonUnavailableReason(); !reason.empty()) detail::failIn(context, reason);
}

std::string pythonErrorText(const py::error_already_set& error) {
  // pybind11 appends the Python frames after a blank line and "At:"; the user needs the error.
  std::string text = error.what();
  // The last marker is the one pybind11 appended, so an earlier one quoted inside the message
  // survives.
  if (const std::size_t trace = text.rfind("\n\nAt:\n"); trace != std::string::npos) text.erase(trace);
  return text;
}

void throwPythonError(const std::string& context, const py::error_already_set& error) {
  detail::failIn(context, pythonErrorText(error));
}

void runPythonScript(std::string_view script, const py::dict& scope) {
  requirePythonRuntime("Could not run a Python script");
  py::str text(script.data(), script.size());
  // Python rejects an indented top level, hence the dedent.
  if (!script.empty() && script.front() == '\n') text = py::module_::import("textwrap").attr("dedent")(text);
  // One dict for globals and locals lets functions in the script find its top-level names.
  py::exec(text, scope, scope);
}

py::object pythonPath(const std::string& path) {
  return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

}  // namespace tarvelo::core::detail
