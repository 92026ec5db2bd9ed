#include "tarvelo/ase/structure_builders.hpp"

#include "tarvelo/ase/detail/atoms_conversion.hpp"
#include "tarvelo/python/detail/python_call.hpp"
#include "tarvelo/structure/detail/fail.hpp"

#include <pybind11/stl.h>

#include <stdexcept>
#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace tarvelo::core {
using detail::atomsObjectFromStructure;
using detail::callPython;
using detail::structureFromAtoms;

namespace {

py::object aseBuild(const char* builder) { return py::module_::import("ase.build").attr(builder); }

// A product of three 32-bit entries needs up to 94 bits; in 64 bits large entries would
// overflow (undefined behaviour), in 128 bits every term is exact.
__extension__ typedef __int128 Int128;

Int128 entry(const SupercellMatrix& matrix, int i, int j) {
  return Int128(matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
}

Int128 determinant(const SupercellMatrix& matrix) {
  const auto p = [&](int i, int j) { return entry(matrix, i, j); };
  return p(0, 0) * (p(1, 1) * p(2, 2) - p(1, 2) * p(2, 1)) -
         p(0, 1) * (p(1, 0) * p(2, 2) - p(1, 2) * p(2, 0)) +
         p(0, 2) * (p(1, 0) * p(2, 1) - p(1, 1) * p(2, 0));
}

bool isSingular(const SupercellMatrix& matrix) { return determinant(matrix) == 0; }

// The cofactor of entry (i, j): the signed determinant of the 2 x 2 minor without row i and column j.
Int128 cofactor(const SupercellMatrix& matrix, int i, int j) {
  const int r0 = i == 0 ? 1 : 0, r1 = i == 2 ? 1 : 2;
  const int c0 = j == 0 ? 1 : 0, c1 = j == 2 ? 1 : 2;
  const Int128 minor =
      entry(matrix, r0, c0) * entry(matrix, r1, c1) - entry(matrix, r0, c1) * entry(matrix, r1, c0);
  return (i + j) % 2 == 0 ? minor : -minor;
}

// The copies of the atoms sit at the integer combinations n of the lattice vectors that the
// rows of P do not reach. Along a zero lattice vector k, copies that differ only in n_k land on
// the same positions unless the unit step e_k is itself a combination of the rows: e_k P^-1, the
// k-th row of adj(P) / det(P), must be integral. A diagonal matrix so asks for a factor of 1
// along every undefined vector, as repeating a structure does.
int stackedUndefinedVector(const Cell& cell, const SupercellMatrix& matrix) {
  const Int128 det = determinant(matrix);
  const Vec3* vectors[] = {&cell.a, &cell.b, &cell.c};
  for (int k = 0; k < 3; ++k) {
    const Vec3& v = *vectors[k];
    if (v.x != 0.0 || v.y != 0.0 || v.z != 0.0) continue;
    for (int j = 0; j < 3; ++j)
      if (cofactor(matrix, j, k) % det != 0) return k;
  }
  return -1;
}

}  // namespace

Structure buildGrapheneSheet(std::int32_t nx, std::int32_t ny, double a, double vacuum) {
  return callPython("Failed to build graphene sheet", [&] {
    return structureFromAtoms(
        aseBuild("graphene")("a"_a = a, "size"_a = py::make_tuple(nx, ny, 1), "vacuum"_a = vacuum));
  });
}

Structure buildGrapheneNanoribbon(std::int32_t n, std::int32_t m, bool zigzag, bool saturated,
                                  double vacuum) {
  return callPython("Failed to build graphene nanoribbon", [&] {
    return structureFromAtoms(aseBuild("graphene_nanoribbon")(
        n, m, "type"_a = zigzag ? "zigzag" : "armchair", "saturated"_a = saturated, "vacuum"_a = vacuum));
  });
}

Structure buildNanotube(std::int32_t n, std::int32_t m, std::int32_t length, double bond, double vacuum) {
  return callPython("Failed to build nanotube (n, m must not both be zero)", [&] {
    return structureFromAtoms(
        aseBuild("nanotube")(n, m, "length"_a = length, "bond"_a = bond, "vacuum"_a = vacuum));
  });
}

Structure buildMX2Layer(const std::string& formula, const std::string& kind, std::int32_t nx, std::int32_t ny,
                        double a, double thickness, double vacuum) {
  return callPython("Failed to build " + formula + " (" + kind + ")", [&] {
    return structureFromAtoms(aseBuild("mx2")("formula"_a = formula, "kind"_a = kind, "a"_a = a,
                                              "thickness"_a = thickness, "size"_a = py::make_tuple(nx, ny, 1),
                                              "vacuum"_a = vacuum));
  });
}

Structure buildSurfaceSlab(const Structure& bulk, std::int32_t h, std::int32_t k, std::int32_t l,
                           std::int32_t layers, double vacuum) {
  return callPython("Failed to cleave surface (is a bulk unit cell defined?)", [&] {
    const py::object surface = aseBuild("surface");
    const py::object atoms = atomsObjectFromStructure(bulk);
    const py::tuple indices = py::make_tuple(h, k, l);
    // Without a positive vacuum ase's own default applies.
    return structureFromAtoms(vacuum > 0 ? surface(atoms, indices, layers, "vacuum"_a = vacuum)
                                         : surface(atoms, indices, layers));
  });
}

Structure buildSupercell(const Structure& input, const SupercellMatrix& matrix) {
  if (isSingular(matrix))
    throw std::runtime_error(
        "Supercell matrix is singular (determinant = 0): the three transformed lattice vectors are coplanar "
        "or "
        "collinear.");
  const std::string context = "Failed to build non-diagonal supercell (is a unit cell defined?)";
  if (const int k = stackedUndefinedVector(input.cell, matrix); k >= 0)
    detail::failIn(context, "Cannot repeat along undefined lattice vector " + std::to_string(k + 1) +
                                ": the copies of the atoms would be stacked on their own positions.");
  return callPython(context, [&] {
    const py::object makeSupercell = aseBuild("make_supercell");
    py::list rows;
    for (const auto& row : matrix) rows.append(py::make_tuple(row[0], row[1], row[2]));
    return structureFromAtoms(makeSupercell(atomsObjectFromStructure(input), rows));
  });
}

}  // namespace tarvelo::core
