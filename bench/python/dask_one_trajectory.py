"""One long trajectory through tarvelo.dask.analyze_files with one and with two local worker processes.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/dask_one_trajectory.py [--frames 2000] [--repeats 30] [--rounds 3]

Writes one GROMACS XTC trajectory of an oxidised sheet (its .gro the topology) to a temporary
folder, then times analyze_files on a LocalCluster of one worker and of two workers (one thread
each), alternating, and prints min and median of each and their ratio. With two workers the file
is split into ranges of frames, one task each.
"""

import argparse
import tempfile
import warnings

import ase.io
import numpy as np

import tarvelo
import tarvelo.dask
from dask_timing import print_speed_up, time_on_one_and_two_workers


def write_trajectory(folder, frames, repeats):
    import MDAnalysis as mda

    atoms = tarvelo.build_graphene_oxide(repeats_a=repeats, repeats_b=repeats,
                                         kind_coverage={"epoxide": 0.03, "hydroxyl": 0.03}, seed=1)
    gro = f"{folder}/sheet.gro"
    ase.io.write(gro, atoms, format="gromacs")
    xtc = f"{folder}/run.xtc"
    rng = np.random.default_rng(1)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        universe = mda.Universe(gro)
        start = universe.atoms.positions.copy()
        with mda.Writer(xtc, universe.atoms.n_atoms) as writer:
            for _ in range(frames):
                universe.atoms.positions = start + rng.normal(0.0, 0.02, start.shape)
                writer.write(universe.atoms)
    return xtc, gro, len(atoms)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--repeats", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        xtc, gro, atoms = write_trajectory(folder, args.frames, args.repeats)
        # The warm-up has the workers import tarvelo once before timing.
        times, tables = time_on_one_and_two_workers(
            lambda client: tarvelo.dask.analyze_files([xtc], client=client, topology=gro), args.rounds,
            lambda client: client.run(lambda: __import__("tarvelo.dask")))
    print(f"one trajectory, {len(tables[1])} frames of {atoms} atoms")
    print_speed_up(times)


if __name__ == "__main__":
    main()
