import shutil

import pandas
import pytest

import tarvelo
import tarvelo.dask
from conftest import example, example_sheet_xtc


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


def test_times_come_as_columns_where_files_give_them(tmp_path):
    timed = tmp_path / "timed.extxyz"
    frames = open(example("graphene-oxide-sheet.extxyz")).read().split("\n")
    # The first two frames, with a time each (Time= as well as time=, as writers spell it).
    first, second = frames[: 2 + 160], frames[162 : 162 + 2 + 172]
    first[1] += " time=0.5"
    second[1] += " Time=1.5"
    timed.write_text("\n".join(first + second) + "\n")
    paths = [example("graphene-oxide-sheet.lammpstrj"), str(timed), example("POSCAR")]
    table = tarvelo.dask.analyze_files(paths)
    assert list(table.columns[:4]) == ["path", "frame", "timestep", "time"]
    assert list(table.columns[4:]) == list(tarvelo.dask.COLUMNS[2:])
    assert table["timestep"].tolist()[:2] == [0, 1000]
    assert table["timestep"][2:].isna().all()
    assert table["time"].tolist()[2:4] == [0.5, 1.5]
    assert table["time"][[0, 1, 4]].isna().all()
    plain = plain_loop(paths[1:2])
    pandas.testing.assert_frame_equal(
        table[table.path == str(timed)].drop(columns=["timestep", "time"]).reset_index(drop=True), plain
    )


def test_failed_files_are_skipped_and_listed(trajectories, tmp_path):
    broken = tmp_path / "broken.extxyz"
    broken.write_text("2\n\nC 0 0 0\n")
    missing = str(tmp_path / "missing.extxyz")
    table, failed = tarvelo.dask.analyze_files([trajectories[0], missing, str(broken), trajectories[4]], errors="skip")
    pandas.testing.assert_frame_equal(table, plain_loop([trajectories[0], trajectories[4]]))
    assert [path for path, _ in failed] == [missing, str(broken)]
    assert failed[0][1] == f"FileNotFoundError: Could not open '{missing}'."
    assert failed[1][1].startswith("OSError: ") and "broken.extxyz" in failed[1][1]
    with pytest.raises(ValueError, match="errors is 'raise' or 'skip', not 'ignore'"):
        tarvelo.dask.analyze_files(trajectories, errors="ignore")


def test_a_fifo_is_refused_instead_of_blocking_the_worker(trajectories, tmp_path):
    import os

    fifo = tmp_path / "run.extxyz"
    os.mkfifo(fifo)
    message = (
        f"Could not read '{fifo}'. It is a FIFO, which a Dask task does not read: with no writer it would block "
        "the worker forever; read it with tarvelo.analyze_file, or copy it to a file first."
    )
    table, failed = tarvelo.dask.analyze_files([trajectories[0], str(fifo)], errors="skip")
    pandas.testing.assert_frame_equal(table, plain_loop([trajectories[0]]))
    assert failed == [(str(fifo), "OSError: " + message)]
    with pytest.raises(OSError, match="It is a FIFO"):
        tarvelo.dask.analyze_files([str(fifo)])


def test_the_delayed_table_computes_to_the_table(trajectories, tmp_path):
    import dask
    from dask.delayed import Delayed

    delayed = tarvelo.dask.analyze_files(trajectories, compute=False, index="::2")
    assert isinstance(delayed, Delayed)
    (table,) = dask.compute(delayed)
    pandas.testing.assert_frame_equal(table, plain_loop(trajectories, index="::2"))
    skipped = tarvelo.dask.analyze_files([trajectories[0], str(tmp_path / "gone.xyz")], compute=False, errors="skip")
    table, failed = skipped.compute()
    assert len(table) == 4 and [path for path, _ in failed] == [str(tmp_path / "gone.xyz")]


def test_a_file_that_can_be_read_from_any_frame_is_split_into_ranges_of_frames(tmp_path):
    import dask

    xtc = str(tmp_path / "run.xtc")
    gro = example_sheet_xtc(xtc, 7, shift=0.25)
    for index in (":", "1::2", "-3:", "5", "::100"):
        serial = [dict(path=xtc, frame=r.frame, **r) for r in tarvelo.analyze_file(xtc, index=index, topology=gro)]
        with dask.config.set(scheduler="threads", num_workers=6):
            delayed = tarvelo.dask.analyze_files([xtc], topology=gro, index=index, compute=False)
            pieces = [key for key in dict(delayed.dask) if str(key).startswith("tarvelo-0-") and key != f"tarvelo-0-{xtc}"]
            table = delayed.compute()
        assert list(table["frame"]) == [row["frame"] for row in serial], index
        assert list(table["rings"]) == [row["rings"] for row in serial], index
        # Every thread gets frames, as far as there are frames to give.
        assert len(pieces) == (min(4 * 6, len(serial)) if len(serial) > 1 else 0), (index, len(pieces))
    with dask.config.set(scheduler="threads", num_workers=1):
        unsplit = tarvelo.dask.analyze_files([xtc, xtc], topology=gro, index="::2")
    with dask.config.set(scheduler="threads", num_workers=5):
        split = tarvelo.dask.analyze_files([xtc, xtc], topology=gro, index="::2")
    pandas.testing.assert_frame_equal(split, unsplit)


def test_a_file_that_cannot_seek_is_one_task_whatever_the_threads(trajectories, tmp_path):
    import gzip

    import dask

    compressed = str(tmp_path / "sheet.extxyz.gz")
    with open(trajectories[0], "rb") as plain, gzip.open(compressed, "wb") as packed:
        packed.write(plain.read())
    with dask.config.set(scheduler="threads", num_workers=4):
        delayed = tarvelo.dask.analyze_files([compressed], compute=False)
        assert [key for key in dict(delayed.dask) if str(key).startswith("tarvelo-0-")] == [f"tarvelo-0-{compressed}"]
        split = tarvelo.dask.analyze_files(trajectories[:1], compute=False)
        assert len([key for key in dict(split.dask) if str(key).startswith("tarvelo-0-")]) > 1
        pandas.testing.assert_frame_equal(split.compute(), plain_loop(trajectories[:1]))
        table = delayed.compute()
    assert list(table["rings"]) == list(plain_loop(trajectories[:1])["rings"])


def test_a_file_still_being_written_keeps_its_rows_and_is_warned_about(tmp_path):
    whole = open(example("graphene-oxide-sheet.extxyz"), "rb").read()
    path = tmp_path / "running.extxyz"
    path.write_bytes(whole[: len(whole) - 25])
    with pytest.warns(UserWarning, match="running.extxyz' ends inside frame 3"):
        table = tarvelo.dask.analyze_files([str(path)])
    assert list(table["frame"]) == [0, 1, 2]
