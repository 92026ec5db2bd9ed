"""tarvelo.dask.analyze_files over 20 files with one and with two local worker processes.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/dask_workers.py [--files 20] [--repeats 150] [--rounds 3]

Writes 20 extended-XYZ trajectories (".xyz", read natively) of oxidised sheets (4 frames each) to a temporary folder,
then times analyze_files on a LocalCluster of one worker and of two workers (one thread each),
alternating, and prints min and median of each and their ratio.
"""

import argparse
import tempfile

import ase.io

import tarvelo
import tarvelo.dask
from dask_timing import print_speed_up, time_on_one_and_two_workers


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=20)
    parser.add_argument("--repeats", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        paths = write_files(folder, args.files, args.repeats)
        # The warm-up has the workers import tarvelo once before timing.
        times, tables = time_on_one_and_two_workers(
            lambda client: tarvelo.dask.analyze_files(paths, client=client), args.rounds,
            lambda client: tarvelo.dask.analyze_files(paths[:2], client=client))
        atoms = len(ase.io.read(paths[0], 0))
    print(f"{args.files} files, {len(tables[1])} frames, {atoms} atoms or more each")
    print_speed_up(times)


if __name__ == "__main__":
    main()
