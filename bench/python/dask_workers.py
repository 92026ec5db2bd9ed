"""tarvelo.dask.analyze_files over 20 files with one and with two local worker processes.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/dask_workers.py [--files 20] [--repeats 150] [--rounds 3]

Writes 20 extended-XYZ trajectories (".xyz", read natively) of oxidised sheets (4 frames each) to a temporary folder,
then times analyze_files on a LocalCluster of one worker and of two workers (one thread each),
alternating, and prints min and median of each and their ratio.
"""

import argparse
import statistics
import tempfile
import time

import ase.io

import tarvelo
import tarvelo.dask


def write_files(folder, count, repeats):
    paths = []
    for k in range(count):
        frames = [
            tarvelo.build_graphene_oxide(repeats_a=repeats, repeats_b=repeats,
                                         kind_coverage={"epoxide": 0.02 * f, "hydroxyl": 0.02 * f}, seed=k)
            for f in range(4)
        ]
        for atoms in frames:
            atoms.info.clear()
            for name in list(atoms.arrays):
                if name not in ("numbers", "positions"):
                    del atoms.arrays[name]
        path = f"{folder}/run{k:02d}.xyz"
        ase.io.write(path, frames, format="extxyz")
        paths.append(path)
    return paths


def timed(paths, client):
    start = time.perf_counter()
    table = tarvelo.dask.analyze_files(paths, client=client)
    return time.perf_counter() - start, table


def main():
    from distributed import Client, LocalCluster

    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--repeats", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        paths = write_files(folder, args.files, args.repeats)
        clusters = {n: LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0")
                    for n in (1, 2)}
        clients = {n: Client(cluster) for n, cluster in clusters.items()}
        times = {1: [], 2: []}
        tables = {}
        for n in (1, 2):
            timed(paths[:2], clients[n])  # workers import tarvelo once before timing
        for _ in range(args.rounds):
            for n in (1, 2):
                seconds, tables[n] = timed(paths, clients[n])
                times[n].append(seconds)
        assert tables[1].equals(tables[2])
        for client in clients.values():
            client.close()
        for cluster in clusters.values():
            cluster.close()
        atoms = len(ase.io.read(paths[0], 0))
    print(f"{args.files} files, {len(tables[1])} frames, {atoms} atoms or more each")
    print(f"{'workers':8} {'min s':>8} {'median s':>9}")
    for n in (1, 2):
        print(f"{n:8} {min(times[n]):8.3f} {statistics.median(times[n]):9.3f}")
    print(f"speed-up 1 -> 2 workers: min {min(times[1]) / min(times[2]):.2f}, "
          f"median {statistics.median(times[1]) / statistics.median(times[2]):.2f}")


if __name__ == "__main__":
    main()
