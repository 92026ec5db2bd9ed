"""One long trajectory through tarvelo.dask.analyze_files with one and with two local worker processes.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/dask_one_trajectory.py [--frames 2000] [--repeats 30] [--rounds 3]

Writes one GROMACS XTC trajectory of an oxidised sheet (its .gro the topology) to a temporary
folder, then times analyze_files on a LocalCluster of one worker and of two workers (one thread
each), alternating, and prints min and median of each and their ratio. With two workers the file
is split into ranges of frames, one task each.
"""

import argparse
import statistics
import tempfile
import time
import warnings

import ase.io
import numpy as np

import tarvelo
import tarvelo.dask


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


def timed(path, topology, client):
    start = time.perf_counter()
    table = tarvelo.dask.analyze_files([path], client=client, topology=topology)
    return time.perf_counter() - start, table


def main():
    from distributed import Client, LocalCluster

    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--repeats", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        xtc, gro, atoms = write_trajectory(folder, args.frames, args.repeats)
        clusters = {n: LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0")
                    for n in (1, 2)}
        clients = {n: Client(cluster) for n, cluster in clusters.items()}
        times = {1: [], 2: []}
        tables = {}
        for n in (1, 2):
            clients[n].run(lambda: __import__("tarvelo.dask"))  # workers import tarvelo once before timing
        for _ in range(args.rounds):
            for n in (1, 2):
                seconds, tables[n] = timed(xtc, gro, clients[n])
                times[n].append(seconds)
        assert tables[1].equals(tables[2])
        for client in clients.values():
            client.close()
        for cluster in clusters.values():
            cluster.close()
    print(f"one trajectory, {len(tables[1])} frames of {atoms} atoms")
    print(f"{'workers':8} {'min s':>8} {'median s':>9}")
    for n in (1, 2):
        print(f"{n:8} {min(times[n]):8.3f} {statistics.median(times[n]):9.3f}")
    print(f"speed-up 1 -> 2 workers: min {min(times[1]) / min(times[2]):.2f}, "
          f"median {statistics.median(times[1]) / statistics.median(times[2]):.2f}")


if __name__ == "__main__":
    main()
