"""The analysis session from Python: tarvelo.analyze_file on one and on two threads, and a Dask
piece from the middle of a trajectory beside one from its start.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/session_bench.py [--frames 2000] [--repeats 20] [--rounds 5]

Writes one GROMACS XTC trajectory of an oxidised sheet (its .gro the topology) to a temporary
folder. Then, alternating rounds so that both sides see the same machine load:
- analyze_file over every frame with threads=1 and threads=2 (the results must be equal);
- the task of a Dask piece of --piece frames from the start of the file and one from its middle,
  each started where it begins, and, for comparison, the middle piece read from the start of the
  file, as a piece was read before it was given its start.
Prints min and median of each and their ratios.
"""

import argparse
import statistics
import tempfile
import time

import tarvelo
import tarvelo.dask
from dask_one_trajectory import write_trajectory
from tarvelo import _native


def alternate(works, rounds):
    """Seconds of each work per round, the works run one after the other in every round."""
    times = {name: [] for name in works}
    results = {}
    for _ in range(rounds):
        for name, work in works.items():
            start = time.perf_counter()
            results[name] = work()
            times[name].append(time.perf_counter() - start)
    return times, results


def print_times(times, baseline):
    print(f"  {'':28} {'min s':>8} {'median s':>9} {'min ratio':>10} {'median ratio':>13}")
    for name, seconds in times.items():
        low, mid = min(seconds), statistics.median(seconds)
        print(f"  {name:28} {low:8.3f} {mid:9.3f} {min(times[baseline]) / low:10.2f} "
              f"{statistics.median(times[baseline]) / mid:13.2f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frames", type=int, default=2000)
    parser.add_argument("--repeats", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--piece", type=int, default=100)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        xtc, gro, atoms = write_trajectory(folder, args.frames, args.repeats)
        print(f"{args.frames} frames of {atoms} atoms, {args.rounds} rounds")

        def analysed(threads):
            return lambda: [result.to_dict() for result in tarvelo.analyze_file(xtc, topology=gro, threads=threads)]

        times, results = alternate({"analyze_file, 1 thread": analysed(1),
                                    "analyze_file, 2 threads": analysed(2)}, args.rounds)
        assert results["analyze_file, 1 thread"] == results["analyze_file, 2 threads"]
        print("analyze_file (ratio: time on 1 thread / time)")
        print_times(times, "analyze_file, 1 thread")

        options = {"topology": gro, "threads": 1}
        probe = _native.Trajectory(xtc, "", "-1:", [], "", gro, 1)
        middle = args.frames // 2
        first = f"0:{args.piece}"
        centre = f"{middle}:{middle + args.piece}"

        def piece(index, start):
            return lambda: tarvelo.dask._file_records(xtc, dict(options, index=index), start)

        times, results = alternate({
            "piece at the start": piece(first, probe.piece_start(0)),
            "piece in the middle": piece(centre, probe.piece_start(middle)),
            "middle, read from frame 0": piece(centre, None),
        }, args.rounds * 4)
        assert [r["rings"] for r in results["piece in the middle"]] == \
            [r["rings"] for r in results["middle, read from frame 0"]]
        print(f"one Dask piece of {args.piece} frames (ratio: time of the piece at the start / time)")
        print_times(times, "piece at the start")


if __name__ == "__main__":
    main()
