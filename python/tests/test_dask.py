import shutil

import pandas
import pytest

import tarvelo
import tarvelo.dask
from conftest import example


@pytest.fixture(scope="module")
def trajectories(tmp_path_factory):
    folder = tmp_path_factory.mktemp("trajectories")
    paths = []
    for k in range(4):
        path = folder / f"run{k}.extxyz"
        shutil.copyfile(example("graphene-oxide-sheet.extxyz"), path)
        paths.append(str(path))
    paths.append(example("POSCAR"))
    return paths


def plain_loop(paths, **options):
    rows = [dict(path=p, frame=r.frame, **r) for p in paths for r in tarvelo.analyze_file(p, **options)]
    return pandas.DataFrame.from_records(rows, columns=list(tarvelo.dask.COLUMNS))


def test_local_cluster_with_two_worker_processes_gives_the_plain_loops_table(trajectories):
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster:
        with Client(cluster) as client:
            table = tarvelo.dask.analyze_files(trajectories, client=client, index="::2")
            workers = client.run(lambda: 1)
    assert len(workers) == 2
    pandas.testing.assert_frame_equal(table, plain_loop(trajectories, index="::2"))
    assert len(table) == 4 * 2 + 1


def test_without_client_runs_locally(trajectories):
    pandas.testing.assert_frame_equal(tarvelo.dask.analyze_files(trajectories), plain_loop(trajectories))


def test_bad_options_and_files_raise(trajectories, tmp_path):
    with pytest.raises(ValueError, match="Unknown option 'colour'"):
        tarvelo.dask.analyze_files(trajectories, colour="blue")
    with pytest.raises(FileNotFoundError, match="missing.extxyz"):
        tarvelo.dask.analyze_files(trajectories + [str(tmp_path / "missing.extxyz")])
