"""The chemistry census, the intact rules and the bond cut-offs in Python, against the analyzer
and against counts of ASE's own neighbour list."""

import json
import os
import subprocess

import ase
import ase.io
import ase.neighborlist
import numpy as np
import pytest
import scipy.sparse.csgraph

import tarvelo
import tarvelo.dask
from conftest import example, json_report, small_oxidised_sheet

TRAJECTORY = example("graphene-oxide-sheet.extxyz")


def analyzer(path, *arguments):
    program = os.environ.get("TARVELO_ANALYZER")
    if not program:
        pytest.skip("the analyzer program is not built (TARVELO_ANALYZER unset)")
    run = subprocess.run([program, path, *arguments], capture_output=True, text=True, check=True)
    return json.loads(run.stdout)


def rounded(value):
    """What the analyzer's JSON shows: ten significant digits."""
    return float(f"{value:.10g}") if isinstance(value, float) else value


OPTIONS = [
    ({"chemistry": True}, ["--chemistry"]),
    ({"intact_rule": "pristine"}, ["--intact-rule", "pristine"]),
    ({"intact_rule": "oxygen", "chemistry": True}, ["--intact-rule", "oxygen", "--chemistry"]),
    ({"bond_cutoffs": {"C-C": 1.85, "O-C": 1.3}, "chemistry": True}, ["--bond-cutoff", "C-C=1.85,C-O=1.3", "--chemistry"]),
]


@pytest.mark.parametrize("keywords, arguments", OPTIONS, ids=lambda o: str(o))
def test_analyze_file_and_analyze_equal_the_analyzer(keywords, arguments):
    expected = analyzer(TRAJECTORY, *arguments)
    results = [{k: rounded(v) for k, v in json_report(r).items()} for r in tarvelo.analyze_file(TRAJECTORY, **keywords)]
    assert results == expected
    assert [list(r) for r in results] == [list(r) for r in expected]
    singles = [
        {k: rounded(v) for k, v in json_report(tarvelo.analyze(atoms, **keywords)).items()}
        for atoms in ase.io.iread(TRAJECTORY)
    ]
    assert singles == expected
    if keywords.get("chemistry"):
        assert list(expected[0])[-len(tarvelo.CHEMISTRY_KEYS) :] == list(tarvelo.CHEMISTRY_KEYS)


def neighbour_counts(atoms, cutoffs=None):
    """Per atom its neighbours by ASE's neighbour list under the analysis's rule, and the pieces."""
    radii = np.array(ase.neighborlist.natural_cutoffs(atoms, mult=1.15))
    first, second, distance = ase.neighborlist.neighbor_list("ijd", atoms, radii * 2.0, self_interaction=False)
    limit = radii[first] + radii[second]
    for (a, b), d in (cutoffs or {}).items():
        za, zb = ase.data.atomic_numbers[a], ase.data.atomic_numbers[b]
        pair = ((atoms.numbers[first] == za) & (atoms.numbers[second] == zb)) | (
            (atoms.numbers[first] == zb) & (atoms.numbers[second] == za)
        )
        limit = np.where(pair, d, limit)
    bonded = (distance < limit) & (distance > 0.4)
    first, second = first[bonded], second[bonded]
    coordination = np.bincount(first, minlength=len(atoms))
    graph = np.zeros((len(atoms), len(atoms)), dtype=bool)
    graph[first, second] = True
    pieces, labels = scipy.sparse.csgraph.connected_components(graph, directed=False)
    return coordination, pieces, labels


def test_coordination_and_fragments_agree_with_asés_neighbour_list():
    sheet = small_oxidised_sheet(kind_coverage={"epoxide": 0.1, "hydroxyl": 0.1, "carboxyl": 0.05})
    water = ase.Atoms("OH2", positions=[(0, 0, 0), (0.757, 0.586, 0), (-0.757, 0.586, 0)])
    water.translate(sheet.cell[0] * 0.5 + sheet.cell[1] * 0.5 + (0, 0, 8.0))
    co2 = ase.Atoms("OCO", positions=[(-1.16, 0, 0), (0, 0, 0), (1.16, 0, 0)])
    co2.translate(sheet.cell[0] * 0.25 + sheet.cell[1] * 0.25 + (0, 0, 8.0))
    frames = [sheet + water + co2, ase.io.read(TRAJECTORY, 3), ase.io.read(example("POSCAR"))]
    for atoms, cutoffs in [(f, None) for f in frames] + [(frames[1], {"C-C": 1.85})]:
        result = tarvelo.analyze(atoms, chemistry=True, bond_cutoffs=cutoffs)
        pairs = {tuple(k.split("-")): v for k, v in (cutoffs or {}).items()}
        coordination, pieces, labels = neighbour_counts(atoms, pairs)
        np.testing.assert_array_equal(result.per_atom.coordination, coordination)
        carbons = coordination[atoms.numbers == 6]
        assert result["carbons"] == len(carbons)
        assert [result["sp_carbons"], result["sp2_carbons"], result["sp3_carbons"]] == [
            int(np.sum(carbons == n)) for n in (2, 3, 4)
        ]
        assert result["fragments"] == pieces
        assert result["largest_fragment_atoms"] == np.bincount(labels).max()
        # Pieces numbered by their first atoms: the same partition as ASE's.
        fragment = result.per_atom.fragment
        assert len(set(zip(fragment, labels))) == pieces
        assert fragment[0] == 0 and np.all(np.diff(np.maximum.accumulate(fragment)) <= 1)
    result = tarvelo.analyze(frames[0], chemistry=True)
    assert (result["h2o"], result["co2"]) == (1, 1)


def test_per_atom_columns_pickle_and_tables():
    atoms = ase.io.read(TRAJECTORY, 2)
    plain = tarvelo.analyze(atoms)
    assert plain.per_atom.coordination is None and "coordination" not in plain.to_dataframe("atoms")
    result = tarvelo.analyze(atoms, chemistry=True)
    import pickle

    assert pickle.loads(pickle.dumps(result)) == result
    assert result != plain
    table = result.to_dataframe("atoms")
    assert list(table.columns)[-2:] == ["coordination", "fragment"]


def test_ring_statistics_take_the_cut_offs():
    stretched = ase.io.read(TRAJECTORY, 0)
    stretched.set_cell(stretched.cell * (1.80 / 1.42), scale_atoms=True)
    assert tarvelo.analyze(stretched)["rings"] == 0
    assert tarvelo.ring_statistics(stretched, 6).counts[3] == 0
    assert tarvelo.ring_statistics(stretched, 6, bond_cutoffs={"C-C": 1.85}).counts[3] == 80
    assert tarvelo.analyze(stretched, bond_cutoffs={"C-C": 1.85})["rings"] == 80


@pytest.mark.parametrize(
    "keywords, message",
    [
        ({"intact_rule": "sp2"}, "intact_rule: 'sp2' is not one of groups, oxygen, pristine."),
        ({"bond_cutoffs": {"C-Q": 1.5}}, "bond_cutoffs: 'Q' in 'C-Q' is not an element symbol."),
        ({"bond_cutoffs": {"C-C": 4.5}}, "bond_cutoffs: The cut-off of C-C, 4.5 Å, is not a positive distance"),
        ({"bond_cutoffs": {"C-C": 0}}, "The cut-off of C-C, 0 Å, is not a positive distance"),
        ({"bond_cutoffs": {"C-C": "1.8"}}, "bond_cutoffs: the cut-off of C-C, '1.8', is not a distance in Å."),
        ({"bond_cutoffs": {"C-O": 1.5, "O-C": 1.6}}, "bond_cutoffs: C-O is given twice; give each pair once."),
        ({"bond_cutoffs": {"CC": 1.5}}, "'CC' is not a pair of element symbols joined by '-'"),
    ],
)
def test_bad_rules_and_cut_offs_raise_value_errors(keywords, message):
    """Values the analyzer refuses; arguments of the wrong type raise TypeError."""
    atoms = ase.io.read(TRAJECTORY, 0)
    for call in (
        lambda: tarvelo.analyze(atoms, **keywords),
        lambda: tarvelo.analyze_file(TRAJECTORY, **keywords),
        lambda: tarvelo.ring_statistics(atoms, bond_cutoffs=keywords.get("bond_cutoffs"))
        if "bond_cutoffs" in keywords
        else tarvelo.analyze(atoms, **keywords),
    ):
        with pytest.raises(ValueError) as error:
            call()
        assert message in str(error.value)


def test_arguments_of_the_wrong_type_raise_type_errors():
    atoms = ase.io.read(TRAJECTORY, 0)
    for keywords in ({"intact_rule": 1}, {"chemistry": "yes"}, {"bond_cutoffs": [("C-C", 1.85)]}):
        with pytest.raises(TypeError):
            tarvelo.analyze(atoms, **keywords)


def test_mdanalysis_and_dask_give_the_census():
    mda = pytest.importorskip("MDAnalysis")
    from tarvelo.mda import RingPercolation

    gro = example("graphene-oxide-sheet.gro")
    expected = analyzer(gro, "--chemistry", "--intact-rule", "pristine")
    analysis = RingPercolation(mda.Universe(gro).atoms, chemistry=True, intact_rule="pristine").run()
    assert [key for key in analysis.results] == list(expected[0])
    for key in expected[0]:
        np.testing.assert_allclose(analysis.results[key], [frame[key] for frame in expected], rtol=1e-9, err_msg=key)
    with pytest.raises(ValueError, match="intact_rule"):
        RingPercolation(mda.Universe(gro).atoms, intact_rule="none")

    table = tarvelo.dask.analyze_files([TRAJECTORY], chemistry=True, bond_cutoffs={"C-C": 1.85})
    assert list(table.columns) == list(tarvelo.dask.COLUMNS + tarvelo.CHEMISTRY_KEYS)
    report = analyzer(TRAJECTORY, "--chemistry", "--bond-cutoff", "C-C=1.85")
    assert table["sp3_carbons"].tolist() == [frame["sp3_carbons"] for frame in report]
    assert list(tarvelo.dask.analyze_files([TRAJECTORY]).columns) == list(tarvelo.dask.COLUMNS)
