"""Reading DCD, XTC, TRR and AMBER NetCDF trajectories: the library's readers beside MDAnalysis.

    /usr/bin/python3 bench/io/binary_read_vs_mdanalysis.py BUILD/bench/io/read_binary_frames \
        [--frames 500] [--atoms 10000] [--rounds 5]

Writes one trajectory of each format with MDAnalysis's writers (random positions, a box) to a
temporary folder, then reads each, alternating, with the library (read_binary_frames, a
separate process that times itself from the open to the last frame) and with MDAnalysis (a
Universe over the file, every frame's positions touched), and prints min and median of each
and the ratio of the medians.
"""

import argparse
import statistics
import subprocess
import tempfile
import time
import warnings

import numpy as np

warnings.simplefilter("ignore")
import MDAnalysis as mda  # noqa: E402
from MDAnalysis.coordinates.DCD import DCDWriter  # noqa: E402
from MDAnalysis.coordinates.TRJ import NCDFWriter  # noqa: E402
from MDAnalysis.coordinates.TRR import TRRWriter  # noqa: E402
from MDAnalysis.coordinates.XTC import XTCWriter  # noqa: E402


def write_files(folder, frames, atoms):
    rng = np.random.default_rng(1)
    universe = mda.Universe.empty(atoms, trajectory=True)
    topology = f"{folder}/top.xyz"
    with open(topology, "w") as f:
        f.write(f"{atoms}\n\n" + "C 0 0 0\n" * atoms)
    paths = {}
    for ext, writer in (("dcd", DCDWriter), ("xtc", XTCWriter), ("trr", TRRWriter), ("ncdf", NCDFWriter)):
        path = f"{folder}/run.{ext}"
        with writer(path, atoms) as w:
            for _ in range(frames):
                universe.atoms.positions = rng.uniform(0, 100, (atoms, 3)).astype(np.float32)
                universe.dimensions = [100, 100, 100, 90, 90, 90]
                w.write(universe)
        paths[ext] = path
    return topology, paths


def own(program, path, topology):
    out = subprocess.run([program, path, topology], capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), int(out[1])


def mdanalysis(path, atoms):
    start = time.perf_counter()
    universe = mda.Universe.empty(atoms)
    universe.load_new(path)
    count = 0
    checksum = 0.0
    for ts in universe.trajectory:
        checksum += float(ts.positions[-1, 0])
        count += 1
    return time.perf_counter() - start, count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--frames", type=int, default=500)
    parser.add_argument("--atoms", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        topology, paths = write_files(folder, args.frames, args.atoms)
        for ext, path in paths.items():
            mdanalysis(path, args.atoms)  # MDAnalysis writes its frame offsets once, beside the file
            ours, theirs = [], []
            for _ in range(args.rounds):
                seconds, count = own(args.program, path, topology)
                assert count == args.frames
                ours.append(seconds)
                seconds, count = mdanalysis(path, args.atoms)
                assert count == args.frames
                theirs.append(seconds)
            print(f"{ext}: {args.frames} frames of {args.atoms} atoms; "
                  f"tarvelo min {min(ours):.3f} s median {statistics.median(ours):.3f} s; "
                  f"MDAnalysis min {min(theirs):.3f} s median {statistics.median(theirs):.3f} s; "
                  f"MDAnalysis / tarvelo (medians) {statistics.median(theirs) / statistics.median(ours):.2f}")


if __name__ == "__main__":
    main()
