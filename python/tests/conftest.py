import json
import os
import subprocess

import pytest

SOURCE_DIR = os.environ.get("TARVELO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")


def pytest_configure(config):
    config.addinivalue_line("markers", "install: installs the package with pip into a fresh virtual environment")


@pytest.fixture(scope="session")
def analyzer_report():
    """The analyzer's JSON report of a file, from the analyzer program of this build."""
    program = os.environ.get("TARVELO_ANALYZER")
    if not program:
        pytest.skip("the analyzer program is not built (TARVELO_ANALYZER unset)")

    def report(path):
        run = subprocess.run([program, path], capture_output=True, text=True, check=True)
        return json.loads(run.stdout)

    return report


def example(name):
    return os.path.join(EXAMPLES, name)


def small_oxidised_sheet(seed=1, **options):
    import tarvelo

    options.setdefault("repeats_a", 4)
    options.setdefault("repeats_b", 4)
    options.setdefault("kind_coverage", {"epoxide": 0.08, "hydroxyl": 0.08})
    return tarvelo.build_graphene_oxide(seed=seed, **options)


def example_sheet_xtc(path, frames, shift=0.0):
    """Writes an XTC of the example sheet with MDAnalysis (skipped where it is missing): `frames`
    frames, each moved by `shift` Å along every axis from the one before, the first already
    moved. Returns the .gro that is its topology."""
    import warnings

    mda = pytest.importorskip("MDAnalysis")
    gro = example("graphene-oxide-sheet.gro")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        universe = mda.Universe(gro)
        with mda.Writer(str(path), universe.atoms.n_atoms) as writer:
            for _ in range(frames):
                universe.atoms.positions = universe.atoms.positions + shift
                writer.write(universe.atoms)
    return gro


def json_report(result):
    """A result's numbers as the analyzer's JSON report has them: percolation along an axis that
    is not periodic, None in Python, is false there."""
    return {key: (False if value is None else value) for key, value in dict(result).items()}
