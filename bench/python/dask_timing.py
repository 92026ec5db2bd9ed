"""Times one piece of Dask work on a LocalCluster of one worker and of two workers (one thread
each, separate processes), alternating rounds so that both see the same machine load."""

import statistics
import time


def time_on_one_and_two_workers(work, rounds, warm_up):
    """Runs warm_up(client) once per cluster, then work(client) `rounds` times on each,
    alternating. Returns the seconds per worker count and the last result of each; the results
    must be equal."""
    from distributed import Client, LocalCluster

    clusters = {n: LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0")
                for n in (1, 2)}
    clients = {n: Client(cluster) for n, cluster in clusters.items()}
    times = {1: [], 2: []}
    results = {}
    try:
        for n in (1, 2):
            warm_up(clients[n])
        for _ in range(rounds):
            for n in (1, 2):
                start = time.perf_counter()
                results[n] = work(clients[n])
                times[n].append(time.perf_counter() - start)
    finally:
        for client in clients.values():
            client.close()
        for cluster in clusters.values():
            cluster.close()
    assert results[1].equals(results[2])
    return times, results


def print_speed_up(times):
    print(f"{'workers':8} {'min s':>8} {'median s':>9}")
    for n in (1, 2):
        print(f"{n:8} {min(times[n]):8.3f} {statistics.median(times[n]):9.3f}")
    print(f"speed-up 1 -> 2 workers: min {min(times[1]) / min(times[2]):.2f}, "
          f"median {statistics.median(times[1]) / statistics.median(times[2]):.2f}")
