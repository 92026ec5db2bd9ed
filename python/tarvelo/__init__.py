"""Ring percolation analysis of carbon networks, graphene-oxide models and PDBx/mmCIF files.

The compiled core does the work; atoms go in and out as ``ase.Atoms``, arrays as numpy
arrays. Errors carry the library's messages: ``ValueError`` for bad arguments and frames
that cannot be analysed, ``OSError`` for files that cannot be read or written
(``FileNotFoundError`` when they do not exist), ``RuntimeError`` otherwise.

>>> import ase.io, tarvelo
>>> result = tarvelo.analyze(ase.io.read("sheet.extxyz"))
>>> result.to_dict()
{'rings': 80, 'intact_rings': 58, ...}

Rings of every size: ``tarvelo.ring_statistics``; bond lengths, angles and coordination:
``tarvelo.distributions``. Many files on a Dask cluster:
``tarvelo.dask.analyze_files``. Anything MDAnalysis reads: ``tarvelo.mda.RingPercolation``.
"""

from ._analysis import CHEMISTRY_KEYS, AnalysisResult, Domain, PerAtom, Ring, Rings, analyze, analyze_file
from ._distributions import Distributions, Histogram, distributions
from ._kpath import (
    format_kpath_ase,
    format_kpath_castep,
    format_kpath_qe,
    format_kpath_siesta,
    format_kpath_vasp,
)
from ._native import __version__
from ._rings import MAXIMUM_RING_SIZE, RingStatistics, ring_statistics
from ._structures import GROUP_KINDS, build_graphene_oxide, read_pdbx, write_pdbx

__all__ = [
    "AnalysisResult",
    "CHEMISTRY_KEYS",
    "Distributions",
    "Domain",
    "GROUP_KINDS",
    "Histogram",
    "MAXIMUM_RING_SIZE",
    "PerAtom",
    "Ring",
    "RingStatistics",
    "Rings",
    "analyze",
    "analyze_file",
    "build_graphene_oxide",
    "distributions",
    "format_kpath_ase",
    "format_kpath_castep",
    "format_kpath_qe",
    "format_kpath_siesta",
    "format_kpath_vasp",
    "read_pdbx",
    "ring_statistics",
    "write_pdbx",
]
