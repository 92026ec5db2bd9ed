"""Analysis of many trajectory files with Dask, on this machine or on a cluster.

Each file is one task; a task streams its file frame by frame through
``tarvelo.analyze_file``, so a worker holds one frame at a time. The workers must be able to
import tarvelo (install the package on every machine of the cluster).
"""

from __future__ import annotations

import os
from typing import Iterable

from ._analysis import REPORT_KEYS, analyze_file

#: Columns of the table: the file, the frame's index in the file (as the analyzer's CSV numbers
#: it), then the analyzer's report keys; with ``ring_sizes=MAX``, then ``rings_3`` ... ``rings_MAX``.
COLUMNS = ("path", "frame") + REPORT_KEYS

_FILE_OPTIONS = ("format", "index", "elements", "atom_style", "topology", "threads", "ring_sizes")


def _ring_columns(options: dict) -> tuple:
    ring_sizes = options.get("ring_sizes")
    return tuple(f"rings_{size}" for size in range(3, ring_sizes + 1)) if ring_sizes else ()


def _file_records(path: str, options: dict) -> list:
    records = []
    for result in analyze_file(path, **options):
        record = dict(path=path, frame=result.frame, **result)
        # The ring counts become one column per size, as in the analyzer's CSV.
        counts = record.pop("ring_size_counts", ())
        record.update(zip(_ring_columns(options), counts))
        records.append(record)
    return records


def analyze_files(paths: Iterable[str | os.PathLike], client=None, **options):
    """Analyses every frame of every file with Dask; one row per frame, files in the given order.

    ``options`` are those of ``tarvelo.analyze_file``: ``format``, ``index``, ``elements``,
    ``atom_style``, ``topology``, ``threads`` and ``ring_sizes`` (which adds the columns ``rings_3`` ...). With ``client`` (a ``distributed.Client``) the tasks run on its cluster;
    without, on Dask's current scheduler: the active distributed client if there is one,
    otherwise threads of this process. To use an existing scheduler::

        from distributed import Client
        client = Client("tcp://scheduler-host:8786")
        table = tarvelo.dask.analyze_files(paths, client=client)

    Returns a pandas DataFrame with the columns ``COLUMNS`` when pandas is installed, otherwise
    a list of dicts. The first file that fails raises its error here.
    """
    import dask

    unknown = sorted(set(options) - set(_FILE_OPTIONS))
    if unknown:
        raise ValueError(
            f"Unknown option {', '.join(repr(n) for n in unknown)} for analyze_files; "
            f"the options are {', '.join(repr(n) for n in _FILE_OPTIONS)}."
        )
    paths = [os.fspath(p) for p in paths]
    tasks = [dask.delayed(_file_records, pure=True)(path, options, dask_key_name=f"tarvelo-{k}-{path}")
             for k, path in enumerate(paths)]
    if client is None:
        per_file = dask.compute(*tasks)
    else:
        per_file = client.gather(client.compute(tasks))
    records = [record for file_records in per_file for record in file_records]
    try:
        import pandas
    except ImportError:
        return records
    return pandas.DataFrame.from_records(records, columns=list(COLUMNS + _ring_columns(options)))
