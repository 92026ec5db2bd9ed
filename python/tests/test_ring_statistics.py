import ase
import ase.io
import numpy as np
import pytest

import tarvelo
from conftest import example, json_report

BOND = 1.42


def rectangular_graphene(repeats_a, repeats_b):
    """The 4-atom rectangular cell of graphene repeated, periodic in the sheet's plane."""
    a = np.sqrt(3.0) * BOND
    basis = [(0, 0), (a / 2, BOND / 2), (a / 2, 1.5 * BOND), (0, 2 * BOND)]
    positions = [
        (x + i * a, y + j * 3 * BOND, 0.0) for i in range(repeats_a) for j in range(repeats_b) for x, y in basis
    ]
    return ase.Atoms(
        "C" * len(positions),
        positions=positions,
        cell=[repeats_a * a, repeats_b * 3 * BOND, 20.0],
        pbc=[True, True, False],
    )


def stone_wales_sheet():
    """The vertical bond of cell (1, 1) of a 4 x 3 sheet turned by 90 degrees about its middle."""
    atoms = rectangular_graphene(4, 3)
    top = (1 * 3 + 1) * 4 + 1
    middle = (atoms.positions[top] + atoms.positions[top + 1]) / 2
    atoms.positions[top] = middle + (BOND / 2, 0, 0)
    atoms.positions[top + 1] = middle - (BOND / 2, 0, 0)
    return atoms


def test_stone_wales_sheet_has_two_pentagons_and_two_heptagons():
    stats = tarvelo.ring_statistics(stone_wales_sheet())
    assert stats.to_dict() == {3: 0, 4: 0, 5: 2, 6: 20, 7: 2, 8: 0, 9: 0, 10: 0, 11: 0, 12: 0}
    assert list(stats.sizes) == list(range(3, 13))
    assert stats.counts.dtype == np.int64
    assert [len(ring) for ring in stats.rings] == [5] * 2 + [6] * 20 + [7] * 2
    # Every ring starts at its smallest atom, and the list is ordered by size, then atoms.
    assert all(ring[0] == min(ring) and ring[1] < ring[-1] for ring in stats.rings)
    assert stats.rings == sorted(stats.rings, key=lambda ring: (len(ring), ring))
    # Per atom: each ring counted once for each of its atoms.
    assert stats.per_atom.shape == (48, 10)
    assert list(stats.per_atom.sum(axis=0)) == [count * size for size, count in zip(stats.sizes, stats.counts)]
    turned = (1 * 3 + 1) * 4 + 1
    assert list(stats.per_atom[turned, 2:5]) == [1, 0, 2]  # a turned atom: one pentagon, both heptagons


def test_perfect_graphene_has_three_hexagons_at_every_atom():
    stats = tarvelo.ring_statistics(rectangular_graphene(6, 4), max_size=12)
    assert stats.to_dict()[6] == 48
    assert stats.counts.sum() == 48
    assert (stats.per_atom[:, 3] == 3).all()


@pytest.mark.parametrize("name", ["graphene-oxide-sheet.extxyz", "POSCAR"])
def test_six_rings_agree_with_the_percolation_analysis(name):
    for atoms in ase.io.iread(example(name), index=":3"):
        assert tarvelo.ring_statistics(atoms, max_size=8).to_dict()[6] == tarvelo.analyze(atoms).to_dict()["rings"]


def test_bad_requests():
    sheet = rectangular_graphene(2, 2)
    for size in (2, tarvelo.MAXIMUM_RING_SIZE + 1):
        with pytest.raises(ValueError, match=f"The largest ring size must be between 3 and 24, not {size}."):
            tarvelo.ring_statistics(sheet, max_size=size)
    with pytest.raises(TypeError, match="needs an ase.Atoms object"):
        tarvelo.ring_statistics([1, 2, 3])
    with pytest.raises(TypeError, match="max_size must be an integer"):
        tarvelo.ring_statistics(sheet, max_size=7.5)
    with pytest.raises(ValueError, match="at least 1"):
        tarvelo.ring_statistics(sheet, threads=0)


def test_analyze_file_reports_ring_sizes_as_the_analyzer_does(tmp_path):
    import json
    import os
    import subprocess

    path = str(tmp_path / "sheet.extxyz")
    ase.io.write(path, [stone_wales_sheet(), rectangular_graphene(4, 3)])
    results = [r.to_dict() for r in tarvelo.analyze_file(path, ring_sizes=8)]
    assert [r["ring_size_counts"] for r in results] == [[0, 0, 2, 20, 2, 0], [0, 0, 0, 24, 0, 0]]
    defects = ["stone_wales", "divacancies_585", "divacancies_555777", "vacancies_59"]
    assert [[r[k] for k in defects] for r in results] == [[1, 0, 0, 0], [0, 0, 0, 0]]
    # The keys come last, the defects after the counts; without ring_sizes there are none.
    assert list(results[0])[-5:] == ["ring_size_counts"] + defects
    assert [r.to_dict() for r in tarvelo.analyze_file(path)] == [
        {k: v for k, v in r.items() if k not in ["ring_size_counts"] + defects} for r in results
    ]
    program = os.environ.get("TARVELO_ANALYZER")
    if program:
        run = subprocess.run([program, path, "--ring-sizes", "8"], capture_output=True, text=True, check=True)
        assert json.loads(run.stdout) == [json_report(r) for r in results]


@pytest.mark.parametrize("ring_sizes", [2, 25, 7.5, True, "8"])
def test_analyze_file_refuses_a_bad_ring_size(ring_sizes):
    kind = ValueError if isinstance(ring_sizes, int) and not isinstance(ring_sizes, bool) else TypeError
    with pytest.raises(kind, match="ring_sizes must be a whole number from 3 to 24"):
        tarvelo.analyze_file(example("POSCAR"), ring_sizes=ring_sizes)
    with pytest.raises(kind, match="ring_sizes must be a whole number from 3 to 24"):
        tarvelo.analyze(ase.io.read(example("POSCAR")), ring_sizes=ring_sizes)


def test_analyze_takes_ring_sizes_as_analyze_file_does():
    (from_file,) = tarvelo.analyze_file(example("POSCAR"), ring_sizes=8)
    assert tarvelo.analyze(ase.io.read(example("POSCAR")), ring_sizes=8) == from_file
    assert tarvelo.analyze(ase.io.read(example("POSCAR")), ring_sizes=8).to_dict() == from_file.to_dict()


def test_dask_table_has_a_column_per_ring_size_and_defect():
    import tarvelo.dask

    paths = [example("POSCAR"), example("graphene-oxide-sheet.extxyz")]
    table = tarvelo.dask.analyze_files(paths, index=":2", ring_sizes=7)
    defects = ["stone_wales", "divacancies_585", "divacancies_555777", "vacancies_59"]
    assert list(table.columns) == list(tarvelo.dask.COLUMNS) + ["rings_3", "rings_4", "rings_5", "rings_6", "rings_7"] + defects
    assert (table["rings_6"] == table["rings"]).all()
    assert (table[["rings_3", "rings_4", "rings_5", "rings_7"] + defects] == 0).all().all()
    assert list(tarvelo.dask.analyze_files(paths[:1]).columns) == list(tarvelo.dask.COLUMNS)
