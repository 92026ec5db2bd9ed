#include "tarvelo/python/python_call.hpp"

#include <pybind11/eval.h>

#include <stdexcept>

namespace py = pybind11;

namespace tarvelo::core {

void throwPythonError(const std::string& context, const py::error_already_set& error) {
  throw std::runtime_error(context + ":\n" + error.what());
}

void runPythonScript(std::string_view script, const py::dict& scope) {
  py::str text(script.data(), script.size());
  if (!script.empty() && script.front() == '\n') text = py::module_::import("textwrap").attr("dedent")(text);
  py::exec(text, scope, scope);
}

}  // namespace tarvelo::core
