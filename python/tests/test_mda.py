import json
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import example

mda = pytest.importorskip("MDAnalysis")
from tarvelo.mda import RingPercolation  # noqa: E402


def xdatcar_universe():
    """The shipped XDATCAR (three frames) as an MDAnalysis Universe in memory: MDAnalysis has no
    VASP reader, so ASE reads the frames and MDAnalysis holds them."""
    import ase.io
    from MDAnalysis.coordinates.memory import MemoryReader

    frames = ase.io.read(example("XDATCAR"), index=":")
    universe = mda.Universe.empty(len(frames[0]), trajectory=True)
    universe.add_TopologyAttr("names", frames[0].get_chemical_symbols())
    positions = np.array([atoms.positions for atoms in frames], dtype=np.float32)
    dimensions = np.array([atoms.cell.cellpar() for atoms in frames], dtype=np.float32)
    universe.load_new(positions, format=MemoryReader, dimensions=dimensions, dt=0.5)
    return universe


def assert_equals_the_analyzer(analysis, report, frames):
    assert list(analysis.frames) == frames
    assert [key for key in analysis.results if key != "analyses"] == list(report[0])
    for key in report[0]:
        expected = np.array([report[f][key] for f in frames])
        assert analysis.results[key].shape == (len(frames),), key
        # The analyzer prints ten significant digits.
        np.testing.assert_allclose(analysis.results[key], expected, rtol=1e-9, err_msg=key)


def test_every_frame_equals_the_analyzers_report(analyzer_report):
    # The GROMACS file through MDAnalysis's own reader, the XDATCAR through its memory reader.
    gro = RingPercolation(mda.Universe(example("graphene-oxide-sheet.gro")).atoms).run()
    assert_equals_the_analyzer(gro, analyzer_report(example("graphene-oxide-sheet.gro")), [0])

    universe = xdatcar_universe()
    report = analyzer_report(example("XDATCAR"))
    analysis = RingPercolation(universe.atoms, keep_analyses=True).run()
    assert_equals_the_analyzer(analysis, report, [0, 1, 2])
    np.testing.assert_allclose(analysis.times, [0.0, 0.5, 1.0])
    assert [dict(result) for result in analysis.results.analyses] == report

    stepped = RingPercolation(universe.atoms).run(start=1, stop=3, step=1)
    assert_equals_the_analyzer(stepped, report, [1, 2])
    picked = RingPercolation(universe.atoms).run(frames=[2, 0])
    assert list(picked.frames) == [2, 0]
    assert list(picked.results.rings) == [report[2]["rings"], report[0]["rings"]]


def test_a_topology_and_trajectory_equal_the_analyzer_on_the_same_files(tmp_path):
    # MDAnalysis's own readers on a .gro and an .xtc written from the shipped XDATCAR's frames;
    # the analyzer reads the same pair with --topology.
    program = os.environ.get("TARVELO_ANALYZER")
    if not program:
        pytest.skip("the analyzer program is not built (TARVELO_ANALYZER unset)")
    xtc = str(tmp_path / "run.xtc")
    moving = xdatcar_universe()
    with mda.Writer(xtc, moving.atoms.n_atoms) as writer:
        for _ in moving.trajectory:
            writer.write(moving.atoms)
    gro = example("graphene-oxide-sheet.gro")
    universe = mda.Universe(gro, xtc)
    analysis = RingPercolation(universe.atoms).run()
    run = subprocess.run([program, xtc, "--topology", gro], capture_output=True, text=True, check=True)
    assert_equals_the_analyzer(analysis, json.loads(run.stdout), [0, 1, 2])


def test_selections_and_elements_by_type():
    universe = xdatcar_universe()
    carbon = RingPercolation(universe.select_atoms("name C")).run(stop=1)
    whole = RingPercolation(universe.atoms).run(stop=1)
    # Without its oxygens every ring of the sheet is intact.
    assert carbon.results.intact_rings[0] == carbon.results.rings[0] == whole.results.rings[0]
    assert whole.results.intact_rings[0] < whole.results.rings[0]

    # Atoms named by type only (as LAMMPS topologies name them) take their elements by type.
    numbered = mda.Universe.empty(universe.atoms.n_atoms, trajectory=True)
    numbered.add_TopologyAttr("types", [str({"C": 1, "O": 2, "H": 3}[n]) for n in universe.atoms.names])
    numbered.load_new(universe.trajectory.timeseries(order="fac")[:1],
                      format=mda.coordinates.memory.MemoryReader, dimensions=universe.dimensions)
    by_type = RingPercolation(numbered.atoms, elements=["C", "O", "H"]).run()
    assert {k: v[0] for k, v in by_type.results.items()} == {k: v[0] for k, v in whole.results.items()}
    with pytest.raises(ValueError, match="Atom type 3 has no element in elements, which names types 1 to 2"):
        RingPercolation(numbered.atoms, elements=["C", "O"])
    # A selection that matched nothing is no sheet without rings.
    with pytest.raises(ValueError, match="The atom group is empty"):
        RingPercolation(universe.select_atoms("name Xx"))


def test_a_box_less_frame_is_analysed_without_periodicity_and_pbc_can_be_given(analyzer_report):
    # Plain XYZ: no box, for the analyzer as for MDAnalysis.
    universe = mda.Universe(example("graphene-oxide-sheet.xyz"))
    assert universe.dimensions is None
    open_sheet = RingPercolation(universe.atoms).run()
    assert_equals_the_analyzer(open_sheet, analyzer_report(example("graphene-oxide-sheet.xyz")), [0])

    boxed = xdatcar_universe()
    slab = RingPercolation(boxed.atoms, pbc=(True, True, False)).run(stop=1)
    full = RingPercolation(boxed.atoms).run(stop=1)
    assert slab.results.rings[0] == full.results.rings[0]
    with pytest.raises(ValueError, match="three values"):
        RingPercolation(boxed.atoms, pbc=(True, True))


def test_without_mdanalysis_the_import_says_what_is_missing():
    script = "import sys; sys.modules['MDAnalysis'] = None\nimport tarvelo.mda"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert run.returncode != 0
    assert "ImportError: tarvelo.mda needs MDAnalysis, which is not installed" in run.stderr
    assert "python3-mdanalysis" in run.stderr


def test_distributions_sum_the_frames_bonds_as_tarvelo_distributions_counts_them():
    import ase.io

    import tarvelo

    universe = xdatcar_universe()
    analysis = RingPercolation(universe.atoms, distributions=True).run()
    d = analysis.results.distributions
    assert d.frames == 3
    # The same frames as ASE has them, in MDAnalysis's single precision.
    frames = ase.io.read(example("XDATCAR"), index=":")
    for atoms, ts in zip(frames, universe.trajectory):
        atoms.positions = ts.positions.astype(np.float64)
        atoms.cell = ts.triclinic_dimensions.astype(np.float64)
    expected = tarvelo.distributions(frames)
    for name in ("bond_length", "bond_angle", "coordination"):
        np.testing.assert_array_equal(getattr(d, name).count, getattr(expected, name).count, err_msg=name)
        np.testing.assert_array_equal(getattr(d, name).bin_start, getattr(expected, name).bin_start, err_msg=name)
    assert "distributions" not in RingPercolation(universe.atoms).run().results
