import math
import os
import threading
import time

import ase.build
import ase.io
import numpy as np
import pytest

import tarvelo
from conftest import example, json_report, small_oxidised_sheet

TRAJECTORY = example("graphene-oxide-sheet.extxyz")


def rounded(value):
    """What the analyzer's JSON shows: ten significant digits."""
    return float(f"{value:.10g}") if isinstance(value, float) else value


@pytest.mark.parametrize("name", ["graphene-oxide-sheet.extxyz", "POSCAR", "graphene-oxide-sheet.cif"])
def test_results_equal_the_analyzers_report(name, analyzer_report):
    expected = analyzer_report(example(name))
    results = [{k: rounded(v) for k, v in json_report(r).items()} for r in tarvelo.analyze_file(example(name))]
    assert results == expected
    assert [list(r) for r in results] == [list(r) for r in expected]


@pytest.mark.parametrize("index", [":", "1:", "-2:", "::2", "1:3", -1, 0, "2", slice(1, None, 2)])
def test_analyze_file_selects_frames_as_ase_does(index):
    expected = [tarvelo.analyze(atoms).to_dict() for atoms in ase.io.iread(TRAJECTORY, index=index)]
    assert [r.to_dict() for r in tarvelo.analyze_file(TRAJECTORY, index=index)] == expected


def frames_with_groups():
    frames = list(ase.io.iread(TRAJECTORY))
    frames.append(small_oxidised_sheet(kind_coverage={"epoxide": 0.1, "hydroxyl": 0.1, "carboxyl": 0.05}))
    frames.append(small_oxidised_sheet(nanoflake=True, flake_index=3, hydrogenate_edges=True, seed=4))
    return frames


@pytest.mark.parametrize("atoms", frames_with_groups(), ids=lambda a: a.get_chemical_formula())
def test_per_atom_arrays_agree_with_rings_and_domains(atoms):
    result = tarvelo.analyze(atoms)
    rings, per_atom = result.ring_table, result.per_atom
    n = len(atoms)
    assert all(len(a) == n for a in (per_atom.group_kind, per_atom.sp2, per_atom.intact_rings, per_atom.domain))

    carbon = atoms.numbers == 6
    np.testing.assert_array_equal(per_atom.sp2, carbon & (per_atom.group_kind == -1))
    assert result.sp2_fraction == pytest.approx(per_atom.sp2.sum() / max(carbon.sum(), 1))
    # A ring is intact exactly when none of its carbons is in a group.
    np.testing.assert_array_equal(rings.intact, (per_atom.group_kind[rings.atoms] == -1).all(axis=1))

    intact_atoms = rings.atoms[rings.intact].ravel()
    np.testing.assert_array_equal(per_atom.intact_rings, np.bincount(intact_atoms, minlength=n))
    expected_domain = np.full(n, -1)
    expected_domain[rings.atoms[rings.intact]] = rings.domain[rings.intact, None]
    np.testing.assert_array_equal(per_atom.domain, expected_domain)

    assert len(result.domain_list) == result["domains"]
    listed = np.concatenate([d.rings for d in result.domain_list]) if result.domain_list else np.array([], int)
    np.testing.assert_array_equal(np.sort(listed), np.flatnonzero(rings.intact))
    for d, domain in enumerate(result.domain_list):
        assert (rings.domain[domain.rings] == d).all()
    assert result.percolates == tuple(
        any(d.percolates[k] for d in result.domain_list) if atoms.pbc[k] else None for k in range(3))
    # Along an axis that is not periodic, percolation has no meaning: None, as the picture's n/a.
    assert all((result[f"percolates_{axis}"] is None) == (not atoms.pbc[k]) for k, axis in enumerate("abc"))
    if "go_group" in atoms.arrays:
        np.testing.assert_array_equal(per_atom.group_kind, atoms.arrays["go_group"])


def benzene():
    return ase.build.molecule("C6H6")


def flake():
    sheet = ase.build.graphene(size=(4, 4, 1), vacuum=5.0)
    sheet.pbc = False
    return sheet


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: ase.build.graphene(size=(5, 5, 1), vacuum=5.0), dict(rings=25, domains=1, percolates=(True, True, None))),
        (flake, dict(rings=6, domains=1, percolates=(None, None, None))),
        (benzene, dict(rings=1, domains=1, percolates=(None, None, None))),
        (lambda: ase.Atoms("H2O", positions=[[0, 0, 0], [0.96, 0, 0], [-0.24, 0.93, 0]]),
         dict(rings=0, domains=0, percolates=(None, None, None))),
        (ase.Atoms, dict(rings=0, domains=0, percolates=(None, None, None))),
    ],
    ids=["periodic sheet", "flake", "benzene", "water", "empty"],
)
def test_frames_built_with_ase(make, expected):
    result = tarvelo.analyze(make())
    assert (result["rings"], result["domains"], result.percolates) == (
        expected["rings"], expected["domains"], expected["percolates"])
    assert result.intact_fraction == (1.0 if expected["rings"] else 0.0)


def with_positions(positions):
    atoms = ase.Atoms("C2", positions=[[0, 0, 0], [1.4, 0, 0]])
    atoms.arrays["positions"] = positions
    return atoms


def non_finite():
    atoms = ase.build.graphene(size=(2, 2, 1), vacuum=5.0)
    atoms.positions[3, 1] = math.nan
    return atoms


@pytest.mark.parametrize(
    "make, error, message",
    [
        (lambda: ase.Atoms("C2", positions=[[0, 0, 0], [1.4, 0, 0]], pbc=True), ValueError, "periodic along a but"),
        (non_finite, ValueError, "Atom 3"),
        (lambda: with_positions(np.zeros((2, 2))), ValueError, "shape (2, 3), not (2, 2)"),
        (lambda: with_positions(np.zeros(6)), ValueError, "not (6,)"),
        (lambda: with_positions(np.array([["a", "b", "c"]] * 2)), ValueError, "cannot be read as an array"),
        (lambda: "C6H6", TypeError, "needs an ase.Atoms object"),
    ],
    ids=["pbc without cell", "non-finite position", "positions n×2", "flat positions", "text positions", "not Atoms"],
)
def test_bad_atoms_raise_clear_errors(make, error, message):
    with pytest.raises(error) as raised:
        tarvelo.analyze(make())
    assert message in str(raised.value)


@pytest.mark.parametrize(
    "threads, message",
    [(0, "at least 1"), (1025, "at most 1024, not 1025"), (70000, "at most 1024"), (2**70, "at most 1024"),
     (2.0, "whole number"), ("2", "whole number"), (True, "whole number")],
)
def test_bad_thread_count_is_refused(tmp_path, threads, message):
    # A number out of range is a ValueError; an argument of the wrong type a TypeError.
    kind = ValueError if isinstance(threads, int) and not isinstance(threads, bool) else TypeError
    with pytest.raises(kind, match=message):
        tarvelo.analyze(benzene(), threads=threads)
    with pytest.raises(kind, match=message):
        tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz"), threads=threads)


def test_missing_file_raises_at_once(tmp_path):
    with pytest.raises(FileNotFoundError, match="missing.extxyz"):
        tarvelo.analyze_file(tmp_path / "missing.extxyz")


def extxyz_frames(path):
    """The text of each frame of an (extended) XYZ file."""
    lines = open(path).read().splitlines(keepends=True)
    frames = []
    while lines:
        count = int(lines[0])
        frames.append(lines[: count + 2])
        lines = lines[count + 2 :]
    return frames


def test_file_failing_halfway_yields_the_frames_before(tmp_path):
    frames = extxyz_frames(TRAJECTORY)
    # Two whole frames, then a frame whose fourth atom line has a word for a coordinate.
    third = list(frames[2])
    third[5] = third[5].split()[0] + " 1.0 oops 2.0\n"
    broken = tmp_path / "broken.extxyz"
    broken.write_text("".join(frames[0] + frames[1] + third))

    results = tarvelo.analyze_file(broken, format="extxyz")
    seen = [next(results).to_dict(), next(results).to_dict()]
    assert seen == [r.to_dict() for r in tarvelo.analyze_file(TRAJECTORY, index=":2")]
    with pytest.raises(OSError) as raised:
        next(results)
    assert "broken.extxyz" in str(raised.value) and "'oops'" in str(raised.value)


def test_pdbx_file_is_one_frame_read_by_the_own_reader():
    results = list(tarvelo.analyze_file(example("graphene-oxide-sheet.cif")))
    assert len(results) == 1
    assert results[0].to_dict() == tarvelo.analyze(tarvelo.read_pdbx(example("graphene-oxide-sheet.cif"))).to_dict()


def longest_stall_while_analysing(atoms):
    """The longest pause of a Python loop in this thread while another thread analyses."""
    done = threading.Event()
    worker = threading.Thread(target=lambda: (tarvelo.analyze(atoms), done.set()))
    longest_gap, last = 0.0, time.perf_counter()
    worker.start()
    while not done.is_set():
        now = time.perf_counter()
        longest_gap, last = max(longest_gap, now - last), now
    worker.join()
    return longest_gap


def test_analysis_does_not_hold_the_gil():
    atoms = tarvelo.build_graphene_oxide(repeats_a=400, repeats_b=400)
    # Holding the GIL through the call would stall the loop for the whole analysis; on a busy
    # machine the scheduler may stall it too, so one of three tries must show short pauses.
    for _ in range(3):
        start = time.perf_counter()
        tarvelo.analyze(atoms)
        duration = time.perf_counter() - start
        assert duration > 0.05, "the frame is too small to tell"
        if longest_stall_while_analysing(atoms) < duration / 2:
            return
    pytest.fail("a Python thread stalled for over half the analysis in each of three tries")


def test_threads_give_the_same_result():
    atoms = small_oxidised_sheet(repeats_a=40, repeats_b=40, seed=5)
    one, two = tarvelo.analyze(atoms), tarvelo.analyze(atoms, threads=2)
    assert one.to_dict() == two.to_dict()
    np.testing.assert_array_equal(one.ring_table.atoms, two.ring_table.atoms)
    np.testing.assert_array_equal(one.per_atom.domain, two.per_atom.domain)


@pytest.mark.parametrize("index", [":", "-3:", "::2", 0, -1, slice(None, None, 2)])
def test_selections_from_a_file_of_one_frame(index):
    results = list(tarvelo.analyze_file(example("POSCAR"), index=index))
    assert len(results) == 1
    assert results[0].to_dict() == tarvelo.analyze(ase.io.read(example("POSCAR"))).to_dict()


@pytest.mark.parametrize("name, index, frames", [("POSCAR", "1:", 1), ("graphene-oxide-sheet.extxyz", 10, 4)])
def test_a_selection_of_no_frame_is_an_index_error_as_in_the_analyzer(name, index, frames):
    with pytest.raises(IndexError, match=f"selects none of the {frames} frames"):
        list(tarvelo.analyze_file(example(name), index=index))


def test_elements_name_the_lammps_atom_types(tmp_path):
    atoms = small_oxidised_sheet(kind_coverage={"epoxide": 0.1, "hydroxyl": 0.1})
    path = tmp_path / "sheet.data"
    ase.io.write(path, atoms, format="lammps-data", specorder=["C", "O", "H"], atom_style="atomic")
    expected = tarvelo.analyze(atoms).to_dict()
    for elements in (["C", "O", "H"], [6, 8, 1]):
        (result,) = tarvelo.analyze_file(path, format="lammps-data", elements=elements, atom_style="atomic")
        assert result.to_dict() == expected
    # Without elements or masses, types 1, 2, 3 are read as ASE reads them: H, He, Li.
    (result,) = tarvelo.analyze_file(path, format="lammps-data", atom_style="atomic")
    assert result["rings"] == 0
    with pytest.raises(ValueError, match=r"elements\[1\]: 'Xx' is not an element symbol\."):
        tarvelo.analyze_file(path, format="lammps-data", elements=["C", "Xx"])


@pytest.mark.parametrize(
    "elements, message",
    [
        ([6, 8, 999], "elements[2]: 999 is not the atomic number of an element, 1 to 118."),
        ([6, -3], "elements[1]: -3 is not the atomic number of an element, 1 to 118."),
        ([6, 0], "elements[1]: 0 is not the atomic number of an element, 1 to 118."),
        (["C", "X"], "elements[1]: 'X' is not an element symbol."),
        (["C", "o"], "elements[1]: 'o' is not an element symbol."),
        ([6, 2**40], "elements[1]: 1099511627776 is not the atomic number of an element, 1 to 118."),
        ([6, 10**400], "is not the atomic number of an element, 1 to 118."),
        ([6.9], "elements[0]: 6.9 is not a whole number, so it is no atomic number."),
        ([6, True], "elements[1]: True is neither an element symbol nor an atomic number."),
        ([6, None], "elements[1]: None is neither an element symbol nor an atomic number."),
    ],
)
def test_a_bad_element_map_entry_is_refused_by_name(elements, message):
    path = example("graphene-oxide-sheet.extxyz")
    with pytest.raises(ValueError) as raised:
        tarvelo.analyze_file(path, format="lammps-data", elements=elements)
    assert message in str(raised.value)
    # Numbers that name elements are taken as they are, numpy's too.
    assert tarvelo._analysis._type_elements([6, np.int64(8), 1.0, "H"]) == [6, 8, 1, 1]


@pytest.mark.parametrize(
    "number, message",
    [(999, "numbers[1]: 999 is not the atomic number of an element, 0 to 118."),
     (-1, "numbers[1]: -1 is not the atomic number of an element, 0 to 118."),
     (2**40, "numbers[1]: 1099511627776 is not the atomic number of an element, 0 to 118."),
     (6.9, "numbers[1]: 6.9 is not a whole number, so it is no atomic number.")],
)
def test_atomic_numbers_outside_the_element_table_are_refused(number, message):
    atoms = benzene()
    numbers = atoms.numbers.astype(float if isinstance(number, float) else np.int64)
    numbers[1] = number
    with pytest.raises(ValueError) as raised:
        tarvelo._native.analyze_arrays(numbers, atoms.positions, atoms.cell.array, atoms.pbc, 1)
    assert message in str(raised.value)
    atoms.arrays["numbers"] = numbers
    with pytest.raises(ValueError) as raised:
        tarvelo.analyze(atoms)
    assert message in str(raised.value)
    # ASE's "X", element 0, is an atom of no element.
    atoms = benzene()
    atoms.numbers[0] = 0
    tarvelo.analyze(atoms)


def test_results_pickle_compare_and_make_tables():
    import pickle

    first, second = list(tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz"), index=":2"))
    again = next(tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz")))
    restored = pickle.loads(pickle.dumps(second))
    assert restored == second and restored is not second
    assert dict(restored) == dict(second) and restored.frame == 1
    assert pickle.loads(pickle.dumps(restored)) == second
    assert first == again and first != second
    np.testing.assert_array_equal(restored.per_atom.domain, second.per_atom.domain)

    rings = second.to_dataframe()
    assert len(rings) == second["rings"] and list(rings.columns[:6]) == [f"atom_{k}" for k in range(6)]
    assert rings["intact"].sum() == second["intact_rings"]
    domains = second.to_dataframe("domains")
    assert len(domains) == second["domains"] and domains["rings"].max() == second["largest_domain_rings"]
    atoms = second.to_dataframe("atoms")
    assert len(atoms) == second.atom_count
    # An atom is in a percolating domain when its domain percolates, as --annotate writes it.
    percolating = {d for d, domain in enumerate(second.domain_list) if any(domain.percolates)}
    expected = np.array([d in percolating for d in second.per_atom.domain])
    np.testing.assert_array_equal(atoms["in_percolating_domain"], expected)
    assert expected.any()
    with pytest.raises(ValueError, match="'rings', 'domains' or 'atoms'"):
        second.to_dataframe("bonds")


def test_a_file_analysed_on_every_core_gives_what_one_thread_gives(tmp_path):
    frames = [small_oxidised_sheet(repeats_a=6, repeats_b=6, seed=seed) for seed in range(8)]
    for name in ("frames.extxyz", "frames.pdb"):  # a native reader, and ASE's read on the session's thread
        path = str(tmp_path / name)
        ase.io.write(path, frames)
        one = list(tarvelo.analyze_file(path, threads=1))
        every = list(tarvelo.analyze_file(path))
        assert [result.frame for result in every] == list(range(8))
        assert every == one
        # A consumer that leaves early ends the session's threads with it.
        started = tarvelo.analyze_file(path, threads=3)
        assert next(started).frame == 0
        started.close()
        del started


def test_analyze_file_takes_its_arguments_in_ases_order_and_refuses_wrong_types():
    by_position = [r.frame for r in tarvelo.analyze_file(TRAJECTORY, "::2")]
    assert by_position == [r.frame for r in tarvelo.analyze_file(TRAJECTORY, index="::2")] == [0, 2]
    assert [r.to_dict() for r in tarvelo.analyze_file(TRAJECTORY, "1", "extxyz")] == [
        r.to_dict() for r in tarvelo.analyze_file(TRAJECTORY, index=1, format="extxyz")]
    for arguments, message in [
        (dict(path=5), "needs the path of a file"),
        (dict(format=5), "format must be a string"),
        (dict(atom_style=["full"]), "atom_style must be a string"),
        (dict(topology=3.5), "topology must be a path"),
        (dict(elements="CO"), "elements must be a sequence"),
        (dict(index=1.5), "The frame index must be"),
    ]:
        arguments = dict(dict(path=TRAJECTORY), **arguments)
        with pytest.raises(TypeError, match=message):
            tarvelo.analyze_file(**arguments)


def test_result_arrays_are_read_only():
    (result,) = tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz"), index=0)
    arrays = [result.ring_table.atoms, result.ring_table.intact, result.ring_table.domain,
              result.domain_list[0].rings, *(getattr(result.per_atom, name) for name in tarvelo.PerAtom.COLUMNS)]
    for array in arrays:
        with pytest.raises(ValueError, match="read-only"):
            array[0] = array[0]


def test_errors_are_raised_by_their_kind(tmp_path):
    from conftest import example_sheet_xtc

    xtc = str(tmp_path / "run.xtc")
    example_sheet_xtc(xtc, 2)
    # The trajectory exists; its topology does not: still FileNotFoundError, named by the library.
    with pytest.raises(FileNotFoundError, match="missing.gro"):
        list(tarvelo.analyze_file(xtc, topology=str(tmp_path / "missing.gro")))
    bad = tmp_path / "bad.extxyz"
    bad.write_text("2\n\nC 0 0 0\nC 1 x 0\n")
    with pytest.raises(OSError, match="Line 4") as raised:
        list(tarvelo.analyze_file(bad))
    assert not isinstance(raised.value, FileNotFoundError)
    with pytest.raises(ValueError, match="step of zero"):
        tarvelo.analyze_file(TRAJECTORY, "1:2:0")
