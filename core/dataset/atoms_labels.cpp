/*
 * Gives dataset code its access to labels on ASE Atoms: when info is already a dictionary, writes
 * to the returned one reach the atoms, while forces go into the arrays.
 */
#include "tarvelo/dataset/detail/atoms_labels.hpp"

namespace py = pybind11;

namespace tarvelo::core::detail {

py::dict infoOf(const py::handle& atoms) {
  py::object info = atoms.attr("info");
  if (py::isinstance<py::dict>(info)) return py::reinterpret_borrow<py::dict>(info);
  return py::dict(info);
}

void storeForces(const py::handle& atoms, const std::string& key, const py::handle& forces) {
  const py::str name(key);
  if (atoms.attr("arrays").contains(name))
    atoms.attr("set_array")(name, forces);
  else
    atoms.attr("new_array")(name, forces);
}

}  // namespace tarvelo::core::detail
