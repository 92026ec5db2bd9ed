"""Analysis of many trajectory files with Dask, on this machine or on a cluster.

Each file is one task, or, when there are fewer files than the cluster has threads and a file
can be read from any frame (DCD, XTC, TRR, NetCDF, extended XYZ, XYZ and LAMMPS dumps,
uncompressed), several tasks of consecutive frames; a task streams its frames through
``tarvelo.analyze_file``, so a worker holds one frame at a time. The workers must be able to import tarvelo (install the
package on every machine of the cluster).
"""

from __future__ import annotations

import os
import stat
import warnings
from typing import Iterable

from . import _native
from ._analysis import CHEMISTRY_KEYS, REPORT_KEYS, _analyze_file, _selection_text, _type_elements

#: Columns of the table: the file, the frame's index in the file (as the analyzer's CSV numbers
#: it), then the analyzer's report keys; with ``ring_sizes=MAX``, then ``rings_3`` ... ``rings_MAX``
#: and the defect counts ``stone_wales``, ``divacancies_585``, ``divacancies_555777``, ``vacancies_59``;
#: with ``chemistry=True``, then the keys of ``tarvelo.CHEMISTRY_KEYS``.
#: A ``timestep`` and a ``time`` column follow ``frame`` when a file gives them (see ``analyze_files``).
COLUMNS = ("path", "frame") + REPORT_KEYS

#: The columns of the frames' times, in their order, each present when some frame has one.
TIME_COLUMNS = ("timestep", "time")

#: Ranges of frames per thread when a file is split.
_RANGES_PER_THREAD = 4

_FILE_OPTIONS = ("format", "index", "elements", "atom_style", "topology", "threads", "ring_sizes", "pbc", "cell",
                 "chemistry", "intact_rule", "bond_cutoffs")


def _ring_columns(options: dict) -> tuple:
    ring_sizes = options.get("ring_sizes")
    # The defects of the rings follow their counts, as in the analyzer's CSV.
    return tuple(f"rings_{size}" for size in range(3, ring_sizes + 1)) + _native.DEFECT_KEYS if ring_sizes else ()


def _is_fifo(path: str) -> bool:
    try:
        return stat.S_ISFIFO(os.stat(path).st_mode)
    except OSError:
        return False  # the file's own reading says what is wrong with it


def _refuse_fifo(path: str) -> None:
    """A FIFO with no writer would block its task, and the worker with it, forever."""
    if _is_fifo(path):
        raise OSError(
            f"Could not read '{path}'. It is a FIFO, which a Dask task does not read: with no writer it would "
            "block the worker forever; read it with tarvelo.analyze_file, or copy it to a file first."
        )


def _file_records(path: str, options: dict, start: tuple | None = None) -> list:
    _refuse_fifo(path)
    records = []
    # Tasks run side by side: each analyses its frames on one thread unless told otherwise.
    arguments = {name: options.get(name) for name in _FILE_OPTIONS}
    arguments["index"] = options.get("index", ":")
    arguments["threads"] = options.get("threads") or 1
    try:
        for result in _analyze_file(path, start=start, **arguments):
            record = dict(path=path, frame=result.frame, timestep=result.timestep, time=result.time, **result)
            # The ring counts become one column per size, as in the analyzer's CSV.
            counts = record.pop("ring_size_counts", ())
            record.update(zip(_ring_columns(options), counts))
            records.append(record)
    except EOFError as ended:
        # A file still being written: its whole frames are rows, and the warning names the file.
        warnings.warn(str(ended), stacklevel=2)
    return records


def _file_outcome(path: str, options: dict, start: tuple | None = None) -> tuple:
    """The file's records and None, or no records and the message of the error that stopped it."""
    try:
        return _file_records(path, options, start), None
    except Exception as error:  # noqa: BLE001 - every failure of a file is reported, not raised
        return [], f"{type(error).__name__}: {error}"


def _joined_records(*parts) -> list:
    return [record for part in parts for record in part]


def _joined_outcome(*parts) -> tuple:
    """The parts of one file as one outcome: the first failure fails the whole file."""
    for _, message in parts:
        if message is not None:
            return [], message
    return [record for records, _ in parts for record in records], None


def _thread_count(client) -> int:
    """The threads the tasks will run on: the cluster's, else those of Dask's local scheduler."""
    if client is None:
        try:
            from distributed import default_client

            client = default_client()
        except (ImportError, ValueError):
            client = None
    if client is not None:
        return max(1, sum(worker["nthreads"] for worker in client.scheduler_info()["workers"].values()))
    import dask

    return int(dask.config.get("num_workers", None) or os.cpu_count() or 1)


def _frame_pieces(path: str, options: dict, pieces: int) -> list:
    """The file's selection as up to `pieces` (index, start) pairs of consecutive selected frames,
    start where the piece's first frame begins, so that its task jumps there; the whole selection
    as one, without a start, when the file cannot be read from any frame or cannot be counted (its
    own task then says why)."""
    index = options.get("index", ":")
    if pieces <= 1 or _is_fifo(path):
        return [(index, None)]
    try:
        text = _selection_text(index)
        arguments = (
            _type_elements(options.get("elements")),
            options.get("atom_style") or "",
            os.fspath(options.get("topology") or ""),
        )
        # Opening tells whether the reader can jump to a frame; only then are the frames counted,
        # in one light pass that builds none.
        if not _native.Trajectory(path, options.get("format") or "", "0", *arguments, 1).seekable:
            return [(index, None)]
        probe = _native.Trajectory(path, options.get("format") or "", "-1:", *arguments, 1)
        if not probe.random_access:
            return [(index, None)]
        first, stop, step = _native.frame_range(text, probe.frame_count)
        selected = max(0, -(-(stop - first) // step))
        pieces = min(pieces, selected)
        if pieces <= 1:
            return [(index, None)]
        bounds = [first + (selected * k // pieces) * step for k in range(pieces + 1)]
        return [(f"{bounds[k]}:{bounds[k + 1]}:{step}", probe.piece_start(bounds[k])) for k in range(pieces)]
    except Exception:  # noqa: BLE001 - the file's own task raises the error in its place
        return [(index, None)]


def _table(per_file: Iterable, paths: list, options: dict, errors: str):
    if errors == "skip":
        failed = [(path, message) for path, (_, message) in zip(paths, per_file) if message is not None]
        per_file = [records for records, _ in per_file]
    records = [record for file_records in per_file for record in file_records]
    times = tuple(name for name in TIME_COLUMNS if any(record[name] is not None for record in records))
    for record in records:
        for name in TIME_COLUMNS:
            if name not in times:
                del record[name]
    chemistry = CHEMISTRY_KEYS if options.get("chemistry") else ()
    columns = ("path", "frame") + times + REPORT_KEYS + _ring_columns(options) + chemistry
    try:
        import pandas
    except ImportError:
        table = records
    else:
        table = pandas.DataFrame.from_records(records, columns=list(columns))
        if "timestep" in times:
            # Whole numbers, missing where a file gives none.
            table["timestep"] = table["timestep"].astype("Int64")
        if "time" in times:
            table["time"] = table["time"].astype("float64")
    return (table, failed) if errors == "skip" else table


def analyze_files(paths: Iterable[str | os.PathLike], client=None, *, errors: str = "raise", compute: bool = True,
                  **options):
    """Analyse every frame of every file with Dask, one row per frame, files in the given order.

    Each file is one task, except when there are fewer files than threads in the cluster (or
    in Dask's local scheduler): then a file that can be read from any frame (DCD, XTC, TRR,
    NetCDF, extended XYZ, XYZ and LAMMPS dumps, when not compressed; counted on this machine
    first, in one pass that reads no coordinates) becomes ranges of consecutive selected frames,
    four per thread, one task each; the table is the same.

    Parameters
    ----------
    paths : iterable of str or os.PathLike
        The trajectory files.
    client : distributed.Client, optional
        The tasks run on its cluster; None: on Dask's current scheduler, the active distributed
        client if there is one, otherwise threads of this process.
    errors : {"raise", "skip"}, default "raise"
        "raise": the first file that fails raises its error here. "skip": the files that fail
        add no rows, and ``(table, failed)`` is returned.
    compute : bool, default True
        False: nothing runs yet, and a ``dask.delayed`` object is returned whose result is what
        this function would return, built from one delayed task per file. Compute it with
        ``dask.compute(...)``, or on a cluster with ``client.compute(...)``, which gives a
        future.
    **options
        Those of ``tarvelo.analyze_file``: ``format``, ``index``, ``elements``, ``atom_style``,
        ``topology``, ``threads`` (per task; default 1), ``ring_sizes`` (which adds the columns
        ``rings_3`` ... and the defect counts), ``pbc``, ``cell``, ``chemistry`` (which adds the
        columns of ``tarvelo.CHEMISTRY_KEYS``), ``intact_rule`` and ``bond_cutoffs``.

    Returns
    -------
    pandas.DataFrame or list of dict
        The table, with the columns ``COLUMNS`` (a list of dicts when pandas is not installed).
        Where a file gives its frames' times, the column ``timestep`` (LAMMPS dumps' ``ITEM:
        TIMESTEP``) or ``time`` (extended XYZ ``time=`` or ``Time=``, LAMMPS dumps' ``ITEM:
        TIME``) follows ``frame``, empty (``<NA>``, ``NaN``) for the frames of files that give
        none. With ``errors="skip"`` the tuple ``(table, failed)``, ``failed`` a list of ``(path,
        message)`` in the files' order, the message naming the error's type
        (``"FileNotFoundError: Could not open 'x.xyz'."``). With ``compute=False`` a
        ``dask.delayed`` object of either.

    Raises
    ------
    ValueError
        For an unknown option or ``errors`` value, at once.
    Exception
        With ``errors="raise"``, what ``tarvelo.analyze_file`` raises for the first file that
        fails, and ``OSError`` for a FIFO (with no writer it would block its worker forever).

    Warns
    -----
    UserWarning
        For a file that ends inside a frame (one still being written): its whole frames are
        rows of the table, and the warning names the file.

    Examples
    --------
    To use an existing scheduler::

        from distributed import Client
        client = Client("tcp://scheduler-host:8786")
        table = tarvelo.dask.analyze_files(paths, client=client)
    """
    import dask

    unknown = sorted(set(options) - set(_FILE_OPTIONS))
    if unknown:
        raise ValueError(
            f"Unknown option {', '.join(repr(n) for n in unknown)} for analyze_files; "
            f"the options are {', '.join(repr(n) for n in _FILE_OPTIONS)}."
        )
    if errors not in ("raise", "skip"):
        raise ValueError(f"errors is 'raise' or 'skip', not {errors!r}.")
    paths = [os.fspath(p) for p in paths]
    task = _file_outcome if errors == "skip" else _file_records
    joined = _joined_outcome if errors == "skip" else _joined_records
    # Fewer files than threads leave threads idle: a file read from any frame is split.
    threads = _thread_count(client) if 0 < len(paths) else 1
    # A few ranges per thread, so that a thread slowed down by others' work leaves the rest of
    # its share to the threads that are free.
    per_file = -(-_RANGES_PER_THREAD * threads // len(paths)) if 0 < len(paths) < threads else 1
    tasks = []
    for k, path in enumerate(paths):
        pieces = _frame_pieces(path, options, per_file)
        if len(pieces) == 1:
            tasks.append(dask.delayed(task, pure=True)(path, options, dask_key_name=f"tarvelo-{k}-{path}"))
            continue
        parts = [dask.delayed(task, pure=True)(path, dict(options, index=piece), start,
                                               dask_key_name=f"tarvelo-{k}-{j}-{path}")
                 for j, (piece, start) in enumerate(pieces)]
        tasks.append(dask.delayed(joined, pure=True)(*parts, dask_key_name=f"tarvelo-{k}-{path}"))
    if not compute:
        return dask.delayed(_table, pure=True)(tasks, paths, options, errors)
    if client is None:
        per_file = dask.compute(*tasks)
    else:
        per_file = client.gather(client.compute(tasks))
    return _table(per_file, paths, options, errors)
