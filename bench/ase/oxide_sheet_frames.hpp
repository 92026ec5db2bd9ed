#pragma once

#include <string_view>

namespace tarvelo::bench {

/// Python that sets `frames`: 100 ase.Atoms of a periodic sheet of 8800 carbons with a tenth of
/// them carrying an OH group on alternate faces (about 10^4 atoms), the groups chosen anew in
/// each frame with a fixed seed, every position moved by normal noise of scale `jitter` (Å, from
/// the script's scope) when that is above zero. Leaves `rng` for the script that follows it.
inline constexpr std::string_view oxideSheetFramesScript = R"(
      import numpy as np
      from ase import Atoms
      cc = 1.42
      a, b = cc * np.sqrt(3.0), 3.0 * cc
      nx, ny = 50, 44
      basis = np.array([(0, 0), (a / 2, cc / 2), (a / 2, 1.5 * cc), (0, 2 * cc)])
      grid = np.array([(i * a, j * b) for j in range(ny) for i in range(nx)])
      xy = (grid[:, None, :] + basis[None, :, :]).reshape(-1, 2)
      carbons = np.column_stack([xy, np.full(len(xy), 10.0)])
      rng = np.random.default_rng(1)
      frames = []
      for k in range(100):
          chosen = rng.choice(len(carbons), size=len(carbons) // 10, replace=False)
          side = np.where(np.arange(len(chosen)) % 2 == 0, 1.0, -1.0)[:, None]
          oxygens = carbons[chosen] + side * np.array([0, 0, 1.43])
          hydrogens = oxygens + side * np.array([0, 0, 0.97])
          positions = np.vstack([carbons, oxygens, hydrogens])
          if jitter > 0:
              positions = positions + rng.normal(scale=jitter, size=positions.shape)
          frames.append(Atoms("C%dO%dH%d" % (len(carbons), len(chosen), len(chosen)), positions=positions,
                              cell=[nx * a, ny * b, 20.0], pbc=[True, True, False]))
)";

}  // namespace tarvelo::bench
