"""Analysis of one large frame through the Python module against the C++ call on the same frame.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python/module_vs_cpp.py BUILD [--repeats 690] [--rounds 2]

BUILD is a build with -DTARVELO_WITH_BENCH=ON. Both sides build the same oxidised sheet with the
same options (about a million atoms at 690 repeats) and time the analysis alone, one thread;
the module's time includes taking the arrays from the Atoms object and making the result.
Batches alternate (C++, Python, C++, Python, ...) so that both see the same machine load.
"""

import argparse
import json
import os
import statistics
import subprocess
import time

import tarvelo


def cpp_batch(program, repeats, seed, repetitions):
    run = subprocess.run(
        [program, f"--repeats={repeats}", f"--seed={seed}", f"--benchmark_repetitions={repetitions}",
         "--benchmark_min_time=0", "--benchmark_format=json", "--benchmark_report_aggregates_only=false"],
        capture_output=True, text=True, check=True)
    runs = [b for b in json.loads(run.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    return [b["real_time"] / 1e3 for b in runs], int(runs[0]["atoms"])


def python_batch(atoms, repetitions):
    times = []
    for _ in range(repetitions):
        start = time.perf_counter()
        tarvelo.analyze(atoms)
        times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeats", type=int, default=690)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--repetitions", type=int, default=4)
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "python", "analysis_call_bench")

    atoms = tarvelo.build_graphene_oxide(repeats_a=args.repeats, repeats_b=args.repeats,
                                         kind_coverage={"epoxide": 0.05, "hydroxyl": 0.05}, seed=args.seed)
    cpp, module = [], []
    for _ in range(args.rounds):
        times, atom_count = cpp_batch(program, args.repeats, args.seed, args.repetitions)
        assert atom_count == len(atoms), "the two sides built different frames"
        cpp += times
        module += python_batch(atoms, args.repetitions)

    print(f"{len(atoms)} atoms, {len(cpp)} runs each")
    print(f"{'':8} {'min s':>8} {'median s':>9}")
    for name, times in (("C++", cpp), ("module", module)):
        print(f"{name:8} {min(times):8.3f} {statistics.median(times):9.3f}")
    print(f"module / C++: min {min(module) / min(cpp):.3f}, median {statistics.median(module) / statistics.median(cpp):.3f}")


if __name__ == "__main__":
    main()
