import ase
import ase.build
import numpy as np
import pytest

import tarvelo
from test_ring_statistics import rectangular_graphene, stone_wales_sheet


def independent(atoms):
    """The distributions by the definitions, on ASE's neighbour list with the analysis's cut-offs."""
    from ase.data import covalent_radii
    from ase.neighborlist import neighbor_list

    # ASE's radii are the element table's; the rule is 0.4 Å < d < (r_i + r_j) * 1.15.
    cutoffs = {(a, b): (covalent_radii[a] + covalent_radii[b]) * 1.15 for a in set(atoms.numbers) for b in set(atoms.numbers)}
    i, j, d, D = neighbor_list("ijdD", atoms, max(cutoffs.values()))
    keep = np.array([0.4 < r < cutoffs[(atoms.numbers[x], atoms.numbers[y])] for x, y, r in zip(i, j, d)], dtype=bool)
    i, j, d, D = i[keep], j[keep], d[keep], D[keep]
    carbon = atoms.numbers == 6
    cc = carbon[i] & carbon[j]
    lengths = np.floor((d[cc] - 0.4) / 0.005 + 1e-9).astype(int)
    length_bins = np.bincount(lengths) // 2  # each bond from both ends
    angles = []
    for a in np.nonzero(carbon)[0]:
        arms = D[cc & (i == a)]
        for x in range(len(arms)):
            for y in range(x + 1, len(arms)):
                c = arms[x] @ arms[y] / np.linalg.norm(arms[x]) / np.linalg.norm(arms[y])
                angles.append(min(int(np.floor(np.degrees(np.arccos(np.clip(c, -1, 1))) + 1e-9)), 179))
    coordination = np.bincount(np.bincount(i, minlength=len(atoms))[carbon])
    return length_bins, np.bincount(angles, minlength=180), coordination


def filled(histogram):
    return {round(float(s), 6): int(c) for s, c in zip(histogram.bin_start, histogram.count) if c}


@pytest.mark.parametrize("atoms", [rectangular_graphene(4, 3), stone_wales_sheet(), ase.build.bulk("C", "diamond", a=3.567, cubic=True)])
def test_histograms_agree_with_ase_neighbour_list(atoms):
    d = tarvelo.distributions(atoms)
    lengths, angles, coordination = independent(atoms)
    assert filled(d.bond_length) == {round(0.4 + 0.005 * k, 6): int(c) for k, c in enumerate(lengths) if c}
    assert filled(d.bond_angle) == {float(k): int(c) for k, c in enumerate(angles) if c}
    assert filled(d.coordination) == {float(k): int(c) for k, c in enumerate(coordination) if c}
    assert d.frames == 1


def test_pristine_graphene_and_diamond():
    graphene = tarvelo.distributions(rectangular_graphene(4, 3))
    assert filled(graphene.bond_angle) == {120.0: 3 * 48}
    assert filled(graphene.coordination) == {3.0: 48}
    assert len(filled(graphene.bond_length)) == 1
    diamond = tarvelo.distributions(ase.build.bulk("C", "diamond", a=3.567, cubic=True))
    assert filled(diamond.bond_angle) == {109.0: 6 * 8}
    assert graphene.bond_angle.bin_start.dtype == np.float64 and graphene.bond_angle.count.dtype == np.int64
    assert list(graphene.bond_angle.bin_end[:3]) == [1.0, 2.0, 3.0]


def test_frames_add_up_and_errors_are_clear():
    sheet = rectangular_graphene(4, 3)
    two = tarvelo.distributions([sheet, sheet], threads=2)
    assert two.frames == 2
    assert filled(two.bond_angle) == {120.0: 2 * 3 * 48}
    assert tarvelo.distributions(iter([])).frames == 0
    with pytest.raises(TypeError, match="distributions\\(\\) needs an ase.Atoms object"):
        tarvelo.distributions([sheet, "not atoms"])
    with pytest.raises(ValueError, match="threads"):
        tarvelo.distributions(sheet, threads=0)
