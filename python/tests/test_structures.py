import os
import subprocess

import ase.build
import ase.io
import numpy as np
import pytest

import tarvelo
from conftest import example, json_report

REFERENCE = os.environ.get("TARVELO_GRAPHENE_OXIDE_REFERENCE")

# Options given to both builders; the reference program takes kind coverages by kind name.
BUILDS = [
    dict(),
    dict(repeats_a=4, repeats_b=3, kind_coverage=dict(epoxide=0.1, hydroxyl=0.1, carbonyl=0.02), seed=7),
    dict(repeats_a=4, repeats_b=4, kind_coverage=dict(hydroxyl=0.2), hydroxyl_pairs=True, both_faces=True, seed=3),
    dict(repeats_a=5, repeats_b=5, kind_coverage=dict(epoxide=0.3, carbonyl=0.1), remove_blocked_sites=True, seed=9),
    dict(nanoflake=True, flake_index=3, hydrogenate_edges=True, placement_mode="oxygen_budget",
         basal_coverage=0.2, rim_coverage=0.5, seed=11),
    dict(nanoflake=True, placement_mode="target_ratio", target_ratio=0.5, seed=5),
]


def reference_arguments(options):
    arguments = []
    for name, value in options.items():
        if name == "kind_coverage":
            arguments += [f"{kind}={v}" for kind, v in value.items()]
        elif name == "placement_mode":
            arguments.append(f"placement_mode={['kind_coverage', 'target_ratio', 'oxygen_budget'].index(value)}")
        else:
            arguments.append(f"{name}={int(value) if isinstance(value, bool) else value}")
    return arguments


@pytest.mark.skipif(not REFERENCE, reason="the C++ reference builder is not built")
@pytest.mark.parametrize("options", BUILDS, ids=lambda o: ",".join(o) or "defaults")
def test_builder_atoms_equal_the_cpp_builders(options):
    run = subprocess.run([REFERENCE, *reference_arguments(options)], capture_output=True, text=True, check=True)
    lines = run.stdout.split("\n")
    n = int(lines[0])
    cell = np.array([[float(x) for x in line.split()] for line in lines[1:4]])
    pbc = [bool(int(x)) for x in lines[4].split()]
    rows = np.array([[float(x) for x in line.split()] for line in lines[5 : 5 + n]]).reshape(n, 8)
    warnings = lines[5 + n]

    atoms = tarvelo.build_graphene_oxide(**options)
    np.testing.assert_array_equal(atoms.numbers, rows[:, 0])
    np.testing.assert_array_equal(atoms.positions, rows[:, 1:4])
    if abs(np.linalg.det(cell)) > 1e-9:
        np.testing.assert_array_equal(atoms.cell.array, cell)
        assert list(atoms.pbc) == pbc
    else:
        assert not atoms.pbc.any()
    for column, name in enumerate(["edge", "go_group", "go_group_id", "go_pair_id"], start=4):
        np.testing.assert_array_equal(atoms.arrays[name], rows[:, column])
    report = atoms.info["graphene_oxide_report"]
    assert report["warnings"] == warnings
    assert report["carbon_atoms"] == (atoms.numbers == 6).sum()
    assert report["oxygen_atoms"] == (atoms.numbers == 8).sum()


def test_builder_kind_values_by_name_or_position():
    by_name = tarvelo.build_graphene_oxide(repeats_a=3, repeats_b=3, kind_coverage={"hydroxyl": 0.2}, seed=2)
    by_position = tarvelo.build_graphene_oxide(repeats_a=3, repeats_b=3, kind_coverage=[0, 0.2, 0, 0], seed=2)
    assert by_name == by_position
    assert (by_name.arrays["go_group"] == 1).any()


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(colour="blue"), "Unknown option 'colour'"),
        (dict(repeats_a="many"), "The option 'repeats_a' cannot take the value 'many'"),
        (dict(placement_mode="spiral"), "Unknown placement mode 'spiral'"),
        (dict(kind_coverage=[0.1, 0.2]), "needs four values"),
        (dict(kind_coverage={"ketone": 0.1}), "unknown group kinds ['ketone']"),
        (dict(vacuum=float("inf")), "vacuum"),
        (dict(vacuum=float("nan")), "The vacuum margin of nan Å is not a length of at least 0 Å."),
        (dict(vacuum=-3.0), "The vacuum margin of -3 Å is not a length of at least 0 Å."),
        (dict(repeats_a=0), "at least one repeat along each axis, not 0 by 1"),
        (dict(repeats_b=-1), "at least one repeat along each axis, not 1 by -1"),
        (dict(kind_coverage={"epoxide": float("nan")}), "The epoxide coverage of nan is not a share from 0 to 1."),
        (dict(kind_coverage={"hydroxyl": -1}), "The hydroxyl coverage of -1 is not a share from 0 to 1."),
        (dict(kind_coverage={"carboxyl": 2.0}), "The carboxyl coverage of 2 is not a share from 0 to 1."),
        (dict(target_ratio=float("nan")), "The target C/O ratio is not a number."),
        (dict(basal_coverage=0.6), "The basal coverage of 0.6 is not a share from 0 to 0.5."),
    ],
)
def test_bad_builder_options_raise_value_error(options, message):
    with pytest.raises(ValueError) as raised:
        tarvelo.build_graphene_oxide(**options)
    assert message in str(raised.value)


def test_builder_keeps_the_edges_of_its_ranges():
    atoms = tarvelo.build_graphene_oxide(vacuum=0.0, kind_coverage=[1.0, 0.0, 0.0, 0.0], target_ratio=0.01,
                                         rim_coverage=-1.0)
    assert len(atoms) > 0


def test_built_atoms_survive_an_extxyz_round_trip(tmp_path):
    atoms = tarvelo.build_graphene_oxide(repeats_a=3, repeats_b=3, kind_coverage={"epoxide": 0.2}, seed=1)
    ase.io.write(tmp_path / "go.extxyz", atoms)
    back = ase.io.read(tmp_path / "go.extxyz")
    assert back.info["graphene_oxide_report"] == atoms.info["graphene_oxide_report"]
    np.testing.assert_array_equal(back.arrays["go_group"], atoms.arrays["go_group"])


def ase_cif_columns(path):
    """Symbols, Cartesian positions and cell lengths of a PDBx file as ASE's CIF parser sees it."""
    from ase.io.cif import parse_cif

    block = next(iter(parse_cif(str(path))))
    positions = np.array([block[f"_atom_site.cartn_{axis}"] for axis in "xyz"], dtype=float).T
    lengths = [block.get(f"_cell.length_{axis}") for axis in "abc"]
    return block["_atom_site.type_symbol"], positions, lengths


def test_pdbx_round_trip_through_ase(tmp_path):
    atoms = ase.build.graphene(size=(3, 3, 1), vacuum=6.0)
    atoms += ase.Atoms("OH", positions=[[1.2, 0.7, 7.4], [1.2, 0.7, 8.4]])
    path = tmp_path / "go.cif"
    tarvelo.write_pdbx(path, atoms)

    read_back = tarvelo.read_pdbx(path)
    np.testing.assert_array_equal(read_back.numbers, atoms.numbers)
    np.testing.assert_allclose(read_back.positions, atoms.positions, atol=5e-4)
    np.testing.assert_allclose(read_back.cell.cellpar(), atoms.cell.cellpar(), atol=1e-3)
    assert read_back.pbc.all()
    assert read_back.arrays["chain_id"].tolist() == ["A"] * len(atoms)
    # The file gives every axis as periodic, so percolation along c is false instead of None.
    assert json_report(tarvelo.analyze(read_back)) == json_report(tarvelo.analyze(atoms))

    symbols, positions, lengths = ase_cif_columns(path)
    assert symbols == atoms.get_chemical_symbols()
    np.testing.assert_allclose(positions, atoms.positions, atol=5e-4)
    np.testing.assert_allclose(lengths, atoms.cell.lengths(), atol=1e-3)

    # Labels read are labels written.
    read_back.arrays["residue_name"][:] = "GRO"
    read_back.arrays["residue_seq"][:] = 7
    tarvelo.write_pdbx(path, read_back)
    again = tarvelo.read_pdbx(path)
    for name in ("chain_id", "residue_name", "residue_seq", "atom_name"):
        np.testing.assert_array_equal(again.arrays[name], read_back.arrays[name])


def test_shipped_pdbx_example_reads_as_ase_parses_it():
    ours = tarvelo.read_pdbx(example("graphene-oxide-sheet.cif"))
    symbols, positions, lengths = ase_cif_columns(example("graphene-oxide-sheet.cif"))
    assert ours.get_chemical_symbols() == symbols
    np.testing.assert_array_equal(ours.positions, positions)
    np.testing.assert_array_equal(ours.cell.lengths(), lengths)


def labelled(column, value):
    atoms = ase.Atoms("C2", positions=[[0, 0, 0], [1.4, 0, 0]])
    labels = {"chain_id": ["A", "A"], "residue_name": ["GRA", "GRA"], "residue_seq": [1, 1], "atom_name": ["C1", "C2"]}
    labels[column] = [labels[column][0], value]
    for name, values in labels.items():
        atoms.arrays[name] = np.array(values, dtype=object)
    return atoms


@pytest.mark.parametrize(
    "column, value, error, message",
    [
        ("chain_id", 7, ValueError, "Residue label 'chain_id' of atom 2 is a int, not a string."),
        ("atom_name", None, ValueError, "Residue label 'atom_name' of atom 2 is a NoneType, not a string."),
        ("residue_name", b"GRA", ValueError, "is a bytes, not a string."),
        ("residue_seq", "one", ValueError, "Residue label 'residue_seq' of atom 2 is not a 32-bit integer."),
        ("residue_seq", 2**40, ValueError, "is not a 32-bit integer."),
        ("atom_name", "C\udc80", OSError, "The atom name of atom 2 cannot be written as one token: it is not valid UTF-8."),
        ("chain_id", "\ud800", OSError, "The chain id of atom 2 cannot be written as one token: it is not valid UTF-8."),
    ],
)
def test_pdbx_labels_that_cannot_be_written_are_refused(tmp_path, column, value, error, message):
    with pytest.raises(error) as raised:
        tarvelo.write_pdbx(tmp_path / "labels.cif", labelled(column, value))
    assert type(raised.value) is error
    assert message in str(raised.value)
    assert not (tmp_path / "labels.cif").exists()


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda d: tarvelo.read_pdbx(d / "missing.cif"), FileNotFoundError, "missing.cif"),
        (lambda d: tarvelo.read_pdbx(example("POSCAR")), OSError, "No atom sites found"),
        (lambda d: tarvelo.write_pdbx(d / "no" / "such" / "dir.cif", ase.Atoms("C")), OSError, "Could not write"),
    ],
    ids=["missing", "not PDBx", "unwritable"],
)
def test_pdbx_file_errors_are_os_errors(tmp_path, call, error, message):
    with pytest.raises(error) as raised:
        call(tmp_path)
    assert message in str(raised.value)


SPECIAL_POINTS = {"G": [0, 0, 0], "X": [0.5, 0, 0], "M": [0.5, 0.5, 0], "Y": [0, 0.5, 0]}
SEGMENTS = [[("G", (0, 0, 0)), ("X", (0.5, 0, 0)), ("M", (0.5, 0.5, 0))], [("G", (0, 0, 0)), ("Y", (0, 0.5, 0))]]


@pytest.mark.parametrize(
    "writer",
    [tarvelo.format_kpath_ase, tarvelo.format_kpath_castep, tarvelo.format_kpath_qe, tarvelo.format_kpath_vasp,
     tarvelo.format_kpath_siesta],
)
def test_kpath_given_as_labels_or_as_points_gives_one_text(writer):
    assert writer("GXM,GY", special_points=SPECIAL_POINTS) == writer(SEGMENTS)


def test_kpath_castep_text():
    assert tarvelo.format_kpath_castep(SEGMENTS[1:]) == (
        "%BLOCK SPECTRAL_KPOINT_PATH\n"
        "    0.000000   0.000000   0.000000  ! GAMMA\n"
        "    0.000000   0.500000   0.000000  ! Y\n"
        "%ENDBLOCK SPECTRAL_KPOINT_PATH\n"
    )


@pytest.mark.parametrize(
    "path, special_points, message",
    [
        ("GXZ", SPECIAL_POINTS, "['Z']"),
        ("GX", None, "needs special_points"),
        ([[("G", (0, 0))]], None, "three coordinates"),
        ([["G"]], None, "must be (label, (k1, k2, k3))"),
    ],
)
def test_bad_kpaths_raise_value_error(path, special_points, message):
    with pytest.raises(ValueError) as raised:
        tarvelo.format_kpath_vasp(path, special_points=special_points)
    assert message in str(raised.value)


@pytest.mark.parametrize(
    "write, message",
    [
        (lambda: tarvelo.format_kpath_vasp(SEGMENTS, points_per_line=-1), "per line must not be negative, not -1"),
        (lambda: tarvelo.format_kpath_siesta(SEGMENTS, points_per_line=-5), "must not be negative, not -5"),
        (lambda: tarvelo.format_kpath_qe(SEGMENTS, points_per_segment=-1), "per segment must not be negative"),
        (lambda: tarvelo.format_kpath_ase(SEGMENTS, npoints=-1), "number of points must not be negative"),
        (lambda: tarvelo.format_kpath_vasp(SEGMENTS, points_per_line=float("nan")), "whole number of points, not nan"),
        (lambda: tarvelo.format_kpath_vasp(SEGMENTS, points_per_line=2**40), "whole number of points"),
        (lambda: tarvelo.format_kpath_vasp([[("G", (0, 0, 0)), ("X", (float("nan"), 0, 0))]]),
         "The k-point X has a coordinate that is not a finite number."),
        (lambda: tarvelo.format_kpath_castep([[("G", (0, 0, 0)), ("X", (float("inf"), 0, 0))]]),
         "The k-point X has a coordinate that is not a finite number."),
    ],
)
def test_kpath_texts_refuse_what_a_calculation_cannot_read(write, message):
    with pytest.raises(ValueError) as raised:
        write()
    assert message in str(raised.value)
