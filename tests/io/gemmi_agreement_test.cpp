// The PDBx/mmCIF reader's cell against gemmi's UnitCell on files gemmi reads: a fractionalisation
// matrix that orients the cell otherwise than the standard one, and the standard one rounded.

#include "temp_dir.hpp"

#include "tarvelo/io/trajectory_frames.hpp"
#include "tarvelo/python/detail/python_call.hpp"

#include <gtest/gtest.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace tarvelo::test {
using namespace tarvelo::core;
using tarvelo::core::detail::runPythonScript;
namespace {

// Writes one cell in three orientations, each as a six-decimal fractionalisation matrix beside the
// same lengths and angles, and expects the reader to arrive at the cell vectors gemmi derives from
// the same file.
TEST(GemmiAgreement, PdbxCellsFollowTheFractionalisationMatrix) {
  TempDir dir;
  py::dict scope;
  // The script finds `dir` as a global and leaves its results in the same dict as `cases`.
  scope["dir"] = dir.path().string();
  runPythonScript(R"(
import gemmi
import numpy as np
cases = []
# The cell of 4HHB, in its standard orientation and turned about z and about x.
a, b, c, alpha, beta, gamma = 63.15, 83.59, 53.80, 90.0, 99.34, 90.0
standard = np.array(gemmi.UnitCell(a, b, c, alpha, beta, gamma).orth.mat.tolist())
for name, angle, axis in (("standard", 0.0, 2), ("turned-z", 30.0, 2), ("turned-x", -50.0, 0)):
    t = np.radians(angle)
    turn = np.eye(3)
    i, j = [k for k in range(3) if k != axis]
    turn[i, i], turn[i, j], turn[j, i], turn[j, j] = np.cos(t), -np.sin(t), np.sin(t), np.cos(t)
    fract = np.linalg.inv(turn @ standard)
    lines = ["data_" + name, f"_cell.length_a {a}", f"_cell.length_b {b}", f"_cell.length_c {c}",
             f"_cell.angle_alpha {alpha}", f"_cell.angle_beta {beta}", f"_cell.angle_gamma {gamma}"]
    lines += [f"_atom_sites.fract_transf_matrix[{r + 1}][{s + 1}] {fract[r, s]:.6f}" for r in range(3) for s in range(3)]
    lines += [f"_atom_sites.fract_transf_vector[{r + 1}] 0.00000" for r in range(3)]
    lines += ["loop_", "_atom_site.group_PDB", "_atom_site.id", "_atom_site.type_symbol", "_atom_site.label_atom_id",
              "_atom_site.label_comp_id", "_atom_site.label_asym_id", "_atom_site.label_seq_id", "_atom_site.Cartn_x",
              "_atom_site.Cartn_y", "_atom_site.Cartn_z", "_atom_site.pdbx_PDB_model_num",
              "ATOM 1 C CA ALA A 1 1.0 2.0 3.0 1"]
    path = f"{dir}/{name}.cif"
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    orth = np.array(gemmi.read_structure(path).cell.orth.mat.tolist())
    cases.append((path, orth.T.tolist()))
)",
                  scope);
  // gemmi's orthogonalisation matrix holds the cell vectors as columns; the script transposes it,
  // so `vectors[0]`, `[1]` and `[2]` are a, b and c.
  const auto cases = scope["cases"].cast<std::vector<std::pair<std::string, std::vector<std::vector<double>>>>>();
  // Keeps the loop from passing on a missing case.
  ASSERT_EQ(cases.size(), 3u);
  for (const auto& [path, vectors] : cases) {
    SCOPED_TRACE(path);
    const auto frames = openTrajectory(path, {}, nullptr);
    Structure frame;
    ASSERT_TRUE(frames->next(frame));
    const Vec3 ours[3] = {frame.cell.a, frame.cell.b, frame.cell.c};
    for (std::size_t k = 0; k < 3; ++k) {
      // So tight a tolerance tells which source the cell came from. In the standard orientation
      // 1/63.15 is written as 0.015835, whose inverse is about 63.1512, so a cell taken from the
      // rounded matrix misses one taken from the lengths by some 1e-3.
      EXPECT_NEAR(ours[k].x, vectors[k][0], 1e-9) << "vector " << k;
      EXPECT_NEAR(ours[k].y, vectors[k][1], 1e-9) << "vector " << k;
      EXPECT_NEAR(ours[k].z, vectors[k][2], 1e-9) << "vector " << k;
    }
  }
}

}  // namespace
}  // namespace tarvelo::test
