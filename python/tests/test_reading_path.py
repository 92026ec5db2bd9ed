"""The analyzer and the Python package read a file the same way: one reading path in the library."""

import bz2
import errno
import csv
import gzip
import io
import json
import lzma
import os
import subprocess
import threading
import time
import warnings

import ase.build
import ase.io
import numpy as np
import pytest

import tarvelo

from conftest import example, example_sheet_xtc, json_report


@pytest.fixture(scope="module")
def program():
    path = os.environ.get("TARVELO_ANALYZER")
    if not path:
        pytest.skip("the analyzer program is not built (TARVELO_ANALYZER unset)")
    return path


def cli(program, *arguments, env=None):
    """Exit status, JSON report (None on failure) and standard error of one analyzer run."""
    environment = dict(os.environ, **(env or {}))
    run = subprocess.run([program, *arguments], capture_output=True, text=True, env=environment, timeout=120)
    return run.returncode, json.loads(run.stdout) if run.returncode == 0 else None, run.stderr


def python_reports(path, **options):
    """The reports, the warnings and the error of tarvelo.analyze_file."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            reports = [json_report(r) for r in tarvelo.analyze_file(path, **options)]
            error = None
        except Exception as raised:  # noqa: BLE001 - the error is compared with the analyzer's
            reports, error = None, raised
    return reports, [str(w.message) for w in caught], error


def feed(path, data):
    """Writes data into the FIFO at path from another thread; gives up after 30 s without a
    reader, so that a failing test cannot hang the suite."""

    def write():
        deadline = time.monotonic() + 30
        while True:
            try:
                fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > deadline:
                    return
                time.sleep(0.01)
        os.set_blocking(fd, True)
        try:
            os.write(fd, data)
        except BrokenPipeError:
            pass
        finally:
            os.close(fd)

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    return writer


def sheet_xyz():
    with open(example("graphene-oxide-sheet.extxyz"), "rb") as f:
        return f.read()


def test_a_fifo_with_its_format_is_read_by_both(program, tmp_path):
    expected, _, _ = python_reports(example("graphene-oxide-sheet.extxyz"))
    fifo = str(tmp_path / "frames")
    os.mkfifo(fifo)
    writer = feed(fifo, sheet_xyz())
    reports, _, error = python_reports(fifo, format="extxyz")
    writer.join()
    assert error is None and reports == expected
    writer = feed(fifo, sheet_xyz())
    status, report, err = cli(program, fifo, "extxyz")
    writer.join()
    assert (status, err) == (0, "")
    assert report == expected


def test_compressed_pdbx_gives_the_plain_files_reports(program, tmp_path):
    expected, _, _ = python_reports(example("graphene-oxide-sheet.cif"))
    path = tmp_path / "model.cif.gz"
    with open(example("graphene-oxide-sheet.cif"), "rb") as f:
        path.write_bytes(gzip.compress(f.read()))
    reports, _, error = python_reports(path)
    assert error is None and reports == expected
    status, report, err = cli(program, str(path))
    assert (status, err) == (0, "")
    assert report == expected


def test_a_cut_compressed_file_is_one_error(program, tmp_path):
    path = tmp_path / "sheet.xyz.gz"
    data = gzip.compress(sheet_xyz())
    path.write_bytes(data[: len(data) - 20])
    _, _, error = python_reports(path)
    assert isinstance(error, OSError)
    assert f"Could not read '{path}': its gzip data is cut short" in str(error)
    status, _, err = cli(program, str(path))
    assert status == 1
    assert err.strip().endswith(str(error))


def test_a_file_that_ends_inside_a_frame_yields_its_whole_frames_then_eof_error(program, tmp_path):
    whole = open(example("graphene-oxide-sheet.extxyz"), "rb").read()  # four frames
    path = tmp_path / "running.extxyz"
    path.write_bytes(whole[: len(whole) - 25])
    status, reports, err = cli(program, str(path))
    assert status == 3 and reports is None  # the report of a status 3 run is read below
    run = subprocess.run([program, str(path)], capture_output=True, text=True, timeout=120)
    expected = json.loads(run.stdout)
    assert len(expected) == 3
    kept = []
    with pytest.raises(EOFError) as ended:
        for result in tarvelo.analyze_file(path):
            kept.append(dict(result))
    assert kept == [dict(result) for result in tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz"), index=":3")]
    assert err == f"warning: {str(ended.value)[:-1]}\n"
    assert str(ended.value).startswith(f"'{path}' ends inside frame 3, which is left out: the report covers the frames before it")


def multistream(compress, data):
    """Two members or streams, as pigz, pbzip2 and concatenated archives write them."""
    half = len(data) // 2
    cut = data.index(b"\n", half) + 1
    return compress(data[:cut]) + compress(data[cut:])


@pytest.mark.parametrize(
    "name, make",
    [
        ("sheet.xyz.gz", lambda data: multistream(gzip.compress, data)),
        ("sheet.xyz.bz2", lambda data: multistream(bz2.compress, data)),
        ("sheet.xyz.xz", lambda data: multistream(lzma.compress, data)),
        ("sheet.xyz", lambda data: data.replace(b"\n", b"\r")),
    ],
    ids=["multi-member gzip", "multi-stream bzip2", "multi-stream xz", "CR line ends"],
)
def test_compressed_files_and_cr_line_ends_give_the_plain_files_reports(program, tmp_path, name, make):
    expected, _, _ = python_reports(example("graphene-oxide-sheet.extxyz"))
    path = tmp_path / name
    path.write_bytes(make(sheet_xyz()))
    reports, _, error = python_reports(path)
    assert error is None and reports == expected
    status, report, err = cli(program, str(path))
    assert (status, err) == (0, "")
    assert report == expected


def test_zstd_files_that_reach_ase_are_read_as_their_decompressed_text(program, tmp_path):
    zstandard = pytest.importorskip("zstandard")
    compress = zstandard.ZstdCompressor().compress
    # A PDB file, which only ASE reads; and extended XYZ frames whose second one holds a lone
    # carriage return between its comment line and its first atom, where ASE takes over from the
    # built-in reader: ASE sees the same lines. Both in two zstd frames.
    pdb = tmp_path / "sheet.pdb"
    ase.io.write(pdb, ase.io.read(example("graphene-oxide-sheet.extxyz")))
    lines = sheet_xyz().split(b"\n")
    second = 2 + int(lines[0])
    lines[second + 1] += b"\r" + lines.pop(second + 2)
    handed_over = b"\n".join(lines)
    for plain, data in ((pdb, pdb.read_bytes()), (example("graphene-oxide-sheet.extxyz"), handed_over)):
        expected, _, _ = python_reports(plain)
        path = tmp_path / (os.path.basename(plain) + ".zst")
        path.write_bytes(multistream(compress, data))
        reports, _, error = python_reports(path)
        assert error is None and reports == expected
        status, report, err = cli(program, str(path))
        assert (status, err) == (0, "")
        assert report == expected


def test_a_dump_whose_last_frame_shrinks(program, tmp_path):
    frames = list(ase.io.iread(example("graphene-oxide-sheet.extxyz")))[:2]
    frames[1] = frames[1][:40]
    path = tmp_path / "group.lammpstrj"
    text = io.StringIO()
    for step, atoms in enumerate(frames):
        lo, hi = 0.0, atoms.cell.lengths()
        text.write(f"ITEM: TIMESTEP\n{step}\nITEM: NUMBER OF ATOMS\n{len(atoms)}\nITEM: BOX BOUNDS pp pp pp\n")
        for k in range(3):
            text.write(f"{lo} {hi[k]}\n")
        text.write("ITEM: ATOMS id element x y z\n")
        for i, (s, p) in enumerate(zip(atoms.get_chemical_symbols(), atoms.positions), 1):
            text.write(f"{i} {s} {p[0]} {p[1]} {p[2]}\n")
    path.write_text(text.getvalue())
    reports, _, error = python_reports(path)
    assert error is None and len(reports) == 2
    status, report, err = cli(program, str(path))
    assert (status, report, err) == (0, reports, "")
    # ASE drops the shrunk frame; the analyzer says so.
    status, report, err = cli(program, str(path), env={"TARVELO_READER": "ase"})
    assert status == 0 and report == reports[:1]
    assert err == (
        f"warning: ASE read 1 of the 2 frames of the LAMMPS dump '{path}': it drops a last frame that holds "
        "fewer atoms than the frame before it; the built-in reader reads every frame.\n"
    )


def test_a_flat_cell_sheet_is_analysed_as_the_sheet_with_vacuum(program, tmp_path):
    flat = ase.build.graphene(size=(6, 6, 1))
    assert flat.cell[2].tolist() == [0, 0, 0] and flat.pbc.tolist() == [True, True, False]
    padded = flat.copy()
    padded.cell[2] = [0, 0, 20]
    expected = json_report(tarvelo.analyze(padded))
    assert (expected["rings"], expected["percolates_a"], expected["percolates_b"]) == (36, True, True)

    with pytest.warns(UserWarning, match="spans no volume"):
        assert json_report(tarvelo.analyze(flat)) == expected
    path = tmp_path / "flat.extxyz"
    ase.io.write(path, [flat, flat])
    reports, caught, error = python_reports(path)
    assert error is None and reports == [expected, expected]
    assert len(caught) == 1 and "spans no volume" in caught[0]
    status, report, err = cli(program, str(path))
    assert (status, report) == (0, [expected, expected])
    assert err.count("\n") == 1 and err.startswith(f"warning: the cell of {path} spans no volume")


def test_results_carry_their_index_in_the_file_as_the_csv_does(program):
    path = example("graphene-oxide-sheet.extxyz")
    frames = [r.frame for r in tarvelo.analyze_file(path, index="::2")]
    run = subprocess.run([program, path, "--index", "::2", "--report", "csv"], capture_output=True, text=True)
    assert frames == [int(row["frame"]) for row in csv.DictReader(io.StringIO(run.stdout))] == [0, 2]


def test_a_result_is_a_read_only_mapping_of_the_report():
    result = next(tarvelo.analyze_file(example("graphene-oxide-sheet.extxyz")))
    assert list(result) == list(tarvelo._analysis.REPORT_KEYS)
    assert len(result) == 9 and "rings" in result and dict(result) == result.to_dict()
    assert result["rings"] == 80 and len(result.ring_table) == 80
    assert result["domains"] == len(result.domain_list)
    assert (result.frame, result.atom_count) == (0, 160)
    with pytest.raises(TypeError):
        result["rings"] = 1


@pytest.mark.parametrize(
    "name, arguments, expected",
    [
        ("graphene-oxide-sheet.lammpstrj", ["--elements", "C,O,H"], []),
        ("graphene-oxide-sheet.data", [], ["Frame 0 of a LAMMPS file holds only the first elements"]),
    ],
)
def test_python_warns_where_the_analyzer_warns(program, name, arguments, expected):
    status, _, err = cli(program, example(name), *arguments)
    assert status == 0
    elements = ["C", "O", "H"] if arguments else None
    _, caught, error = python_reports(example(name), elements=elements)
    assert error is None
    assert len(caught) == len(expected) == err.count("\n")
    for text, start in zip(caught, expected):
        # The same warning, with the option as each names it.
        python, cli_text = text[:-1].lower(), err.lower()
        assert text.startswith(start) and python.replace("elements=", "--elements or --types") in cli_text


def test_an_element_map_far_from_the_masses_is_warned_about_per_type(program, tmp_path):
    path = tmp_path / "model.data"
    path.write_text("LAMMPS data\n\n3 atoms\n3 atom types\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
                    "Masses\n\n1 12.011\n2 1.008\n3 15.999\n\nAtoms # atomic\n\n1 1 0 0 0\n2 2 1 0 0\n3 3 2 0 0\n")
    status, out, err = cli(program, str(path), "--elements", "C,O,H")
    expected = [f"LAMMPS atom type 2 of '{path}' has the mass 1.008, but the element map names O, whose standard "
                "atomic weight is 15.999; check the element map",
                f"LAMMPS atom type 3 of '{path}' has the mass 15.999, but the element map names H, whose standard "
                "atomic weight is 1.008; check the element map"]
    assert status == 0 and len(out) == 1
    assert err.splitlines() == ["warning: " + line for line in expected]
    _, caught, error = python_reports(path, elements=["C", "O", "H"])
    assert error is None
    assert caught == [line[:1].upper() + line[1:] + "." for line in expected]


def test_a_dump_of_types_takes_its_elements_from_a_data_file(program, tmp_path):
    data = tmp_path / "model.data"
    data.write_text("LAMMPS data\n\n2 atoms\n2 atom types\n0 10 xlo xhi\n0 10 ylo yhi\n0 10 zlo zhi\n\n"
                    "Masses\n\n1 12.011\n2 15.999\n\nAtoms # atomic\n\n2 2 1.2 0 0\n1 1 0 0 0\n")
    dump = tmp_path / "run.lammpstrj"
    dump.write_text("ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\n"
                    "ITEM: ATOMS id type x y z\n1 1 0 0 0\n2 2 1.2 0 0\n")
    status, out, err = cli(program, str(dump))
    assert status == 0 and "holds only the first elements" in err
    status, out, err = cli(program, str(dump), "--topology", str(data))
    assert status == 0 and err == ""
    reports, caught, error = python_reports(dump, topology=data)
    assert error is None and caught == []
    assert reports == out == [json_report(r) for r in tarvelo.analyze_file(dump, elements=["C", "O"])]


def test_periodicity_and_cell_given_for_every_frame(program, tmp_path):
    sheet = ase.build.graphene(size=(4, 4, 1), vacuum=0.0)
    sheet.cell[2, 2] = 3.35  # graphite's layer distance, periodic along c
    sheet.pbc = True
    flagged = tmp_path / "sheet.extxyz"
    ase.io.write(flagged, sheet, format="extxyz")
    status, periodic, err = cli(program, str(flagged))
    assert status == 0 and err == ""
    status, slab, err = cli(program, str(flagged), "--pbc", "T,T,F")
    assert status == 0 and slab[0]["percolates_c"] is False
    assert err == f"warning: the periodicity T,T,F of --pbc stands for the flags T,T,T that '{flagged}' gives, from frame 0 on\n"
    reports, caught, error = python_reports(flagged, pbc=(True, True, False))
    assert error is None and reports == slab
    assert caught == [f"The periodicity T,T,F of pbc= stands for the flags T,T,T that '{flagged}' gives, from frame 0 on."]

    # A file without a cell (a CP2K .xyz) given one.
    bare = tmp_path / "sheet.xyz"
    bare.write_text(f"{len(sheet)}\ncp2k\n" + "".join(f"C {x} {y} {z}\n" for x, y, z in sheet.positions))
    lengths = [float(v) for v in sheet.cell.cellpar()]
    status, boxed, err = cli(program, str(bare), "--cell", ",".join(repr(v) for v in lengths), "--pbc", "T,T,F")
    assert status == 0 and err == ""
    assert boxed[0]["rings"] == slab[0]["rings"]
    reports, caught, error = python_reports(bare, cell=lengths, pbc=[True, True, False])
    assert error is None and caught == [] and reports == boxed
    status, _, err = cli(program, str(flagged), "--cell", "10,10,10")
    assert status == 1 and "has a cell of its own" in err
    _, _, error = python_reports(flagged, cell=[10, 10, 10])
    assert isinstance(error, OSError) and "has a cell of its own" in str(error)
    for bad, message in (("T,T", "three flags"), ("T,T,x", "'x' is not a flag")):
        status, _, err = cli(program, str(flagged), "--pbc", bad)
        assert status == 2 and message in err
    _, _, error = python_reports(flagged, pbc=(True, 1, False))
    assert isinstance(error, ValueError) and "pbc must be one flag or three" in str(error)
    _, _, error = python_reports(bare, cell=[10, 10])
    assert isinstance(error, ValueError) and "not 2 numbers" in str(error)


def test_frames_without_carbon_are_warned_about_once_each(program, tmp_path):
    path = tmp_path / "water.xyz"
    path.write_text("3\n\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n" * 2)
    status, _, err = cli(program, str(path))
    _, caught, _ = python_reports(path)
    assert status == 0 and err.count("\n") == 2
    assert caught == ["Frame 0 has no carbon atoms; its report is all zeros.", "Frame 1 has no carbon atoms; its report is all zeros."]


def test_a_binary_trajectory_takes_its_elements_from_the_topology(program, tmp_path):
    xtc = str(tmp_path / "run.xtc")
    gro = example_sheet_xtc(xtc, 2)
    single, _, _ = python_reports(gro)
    reports, caught, error = python_reports(xtc, topology=gro)
    assert error is None and caught == []
    assert reports == single * 2
    status, cli_reports, _ = cli(program, xtc, "--topology", gro)
    assert status == 0 and cli_reports == reports
    import tarvelo.dask

    table = tarvelo.dask.analyze_files([xtc], topology=gro)
    assert list(table["rings"]) == [r["rings"] for r in reports]
    _, _, missing = python_reports(xtc)
    assert isinstance(missing, OSError) and "--topology (topology= in Python)" in str(missing)


def test_a_lammps_data_topology_names_the_atoms_by_id_for_both_readers(program, tmp_path):
    xtc = str(tmp_path / "run.xtc")
    gro = example_sheet_xtc(xtc, 2)
    expected, _, _ = python_reports(xtc, topology=gro)
    # write_data lists the atoms in an order of its own; dump xtc writes them by id.
    data = tmp_path / "sheet.data"
    ase.io.write(data, ase.io.read(gro), format="lammps-data", specorder=["C", "O", "H"], atom_style="atomic")
    lines = data.read_text().split("\n")
    start = next(k for k, line in enumerate(lines) if line.startswith("Atoms")) + 2
    end = next(k for k in range(start, len(lines)) if not lines[k].strip())
    lines[start:end] = lines[start:end][::-1]
    data.write_text("\n".join(lines))
    for env in ({}, {"TARVELO_READER": "ase"}):
        status, reports, err = cli(program, xtc, "--topology", str(data), "--elements", "C,O,H", env=env)
        assert status == 0 and reports == expected, (env, err)
    reports, _, error = python_reports(xtc, topology=data, elements=["C", "O", "H"])
    assert error is None and reports == expected


def lammps_data(masses, atoms_line, atom_lines):
    """A data file of one carbon hexagon (types 1) with one atom of type 2 beside it."""
    return (
        f"c\n{len(atom_lines)} atoms\n0 20 xlo xhi\n0 20 ylo yhi\n0 20 zlo zhi\n\n"
        + (f"Masses\n\n{masses}\n" if masses else "")
        + f"{atoms_line}\n\n"
        + "\n".join(atom_lines)
        + "\n"
    )


HEXAGON = [(5.0 + 1.42 * np.cos(k * np.pi / 3), 5.0 + 1.42 * np.sin(k * np.pi / 3)) for k in range(6)]


def test_masses_name_the_elements_as_in_the_analyzer(program, tmp_path):
    lines = [f"{k + 1} 1 {x:.6f} {y:.6f} 5.0" for k, (x, y) in enumerate(HEXAGON)] + ["7 2 12.0 12.0 5.0"]
    path = tmp_path / "published.data"
    path.write_text(lammps_data("1 12.0107\n2 15.9994\n", "Atoms", lines))
    status, report, err = cli(program, str(path))
    reports, caught, error = python_reports(path)
    assert error is None and status == 0
    assert reports == report and report[0]["rings"] == 1
    text = f"he elements of the LAMMPS atom types of '{path}' are taken from their masses: 1=C,2=O; give"
    assert err == f"warning: t{text} --elements or --types for others\n"
    assert caught == [f"T{text} elements= for others."]

    # A mass of no element: the types stay atomic numbers, with the warning about them.
    path.write_text(lammps_data("1 12.0107\n2 50.0\n", "Atoms # atomic", lines))
    reports, caught, _ = python_reports(path)
    assert reports[0]["rings"] == 0
    assert len(caught) == 1 and caught[0].startswith("Frame 0 of a LAMMPS file holds only the first elements")


def test_an_atom_style_the_field_count_cannot_tell_gets_the_hint(program, tmp_path):
    # 6 fields: atom style charge or molecular
    lines = [f"{k + 1} 1 0.0 {x:.6f} {y:.6f} 5.0" for k, (x, y) in enumerate(HEXAGON)]
    path = tmp_path / "ambiguous.data"
    path.write_text(lammps_data("", "Atoms", lines))
    status, _, err = cli(program, str(path), "--elements", "C")
    _, _, error = python_reports(path, elements=["C"])
    assert status == 1 and isinstance(error, OSError)
    assert err.endswith(" If the Atoms line does not name the atom style, give it with --atom-style (atomic, charge, molecular or full).\n")
    assert str(error).endswith(" If the Atoms line does not name the atom style, give it with atom_style= (atomic, charge, molecular or full).")
    reports, _, error = python_reports(path, elements=["C"], atom_style="charge")
    assert error is None and reports[0]["rings"] == 1

    # 5 fields: only atomic fits, and the file is read without being told.
    path.write_text(lammps_data("", "Atoms", [f"{k + 1} 1 {x:.6f} {y:.6f} 5.0" for k, (x, y) in enumerate(HEXAGON)]))
    reports, _, error = python_reports(path, elements=["C"])
    assert error is None and reports[0]["rings"] == 1
