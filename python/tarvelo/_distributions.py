"""Bond-length, bond-angle and coordination distributions of carbon networks."""

from __future__ import annotations

import warnings
from dataclasses import dataclass

import numpy as np

from . import _native
from ._analysis import _atoms_arrays, _check_threads


@dataclass(frozen=True)
class Histogram:
    """Counts in bins of one width: bin ``k`` covers ``bin_start[k]`` to ``bin_end[k]``.

    A value within a billionth of a bin below an edge counts in the bin above it, so that values
    a computation puts on an edge (120° in graphene) do not split between two bins.

    Parameters
    ----------
    bin_start : numpy.ndarray of float
        Where each bin starts, ascending.
    bin_end : numpy.ndarray of float
        Where each bin ends: the start of the next.
    count : numpy.ndarray of int
        The values in each bin.
    """

    bin_start: np.ndarray
    bin_end: np.ndarray
    count: np.ndarray


@dataclass(frozen=True)
class Distributions:
    """Bond histograms summed over frames, as the analyzer's ``--distributions`` writes them.

    Parameters
    ----------
    bond_length : Histogram
        C-C bond lengths in Å, each bond once: 0.005 Å bins from 0.4 Å (the bond search's lower
        bound) to the C-C cut-off.
    bond_angle : Histogram
        C-C-C angles in degrees, every pair of carbon neighbours of each carbon, periodic images
        included: 1° bins from 0° to 180°, 180° itself in the last.
    coordination : Histogram
        The bonds of each carbon to atoms of any element: bins of one from 0 to the highest.
    frames : int
        The frames summed.
    """

    bond_length: Histogram
    bond_angle: Histogram
    coordination: Histogram
    frames: int


def _from_native(native: _native.BondDistributions, frames: int) -> Distributions:
    def histogram(name: str) -> Histogram:
        return Histogram(*native.histogram(name))

    return Distributions(histogram("bond_length"), histogram("bond_angle"), histogram("coordination"), frames)


def distributions(atoms_or_frames, *, threads: int = 1) -> Distributions:
    """Count the bond lengths, bond angles and coordination of carbon networks.

    The bonds are those of ``tarvelo.analyze`` with its default options.

    Parameters
    ----------
    atoms_or_frames : ase.Atoms or iterable of ase.Atoms
        One frame, or frames to sum over: a list, ``ase.io.iread(...)``, an ASE trajectory.
    threads : int, default 1
        The threads each frame's bond search may use; the counts are the same for any number.

    Returns
    -------
    Distributions
        The histograms, summed over the frames.

    Raises
    ------
    TypeError
        For a frame that is not an ``ase.Atoms`` object, or a number of threads that is not a
        whole number.
    ValueError
        For a number of threads outside 1 to 1024, and for atoms that ``tarvelo.analyze``
        refuses.

    Warns
    -----
    UserWarning
        For a periodic frame whose cell spans no volume, as ``tarvelo.analyze`` does.

    Examples
    --------
    >>> d = tarvelo.distributions(ase.io.read("run.extxyz", ":"))
    >>> d.bond_angle.bin_start[d.bond_angle.count.argmax()]
    120.0
    """
    _check_threads(threads)
    frames = [atoms_or_frames] if hasattr(atoms_or_frames, "arrays") else atoms_or_frames
    native = _native.BondDistributions()
    count = 0
    for k, atoms in enumerate(frames):
        numbers, positions, cell, pbc = _atoms_arrays(atoms, "distributions")
        completion = native.add_arrays(numbers, positions, cell, pbc, threads)
        if completion:
            text = _native.cell_warning(completion, f"frame {k}")
            warnings.warn(text[:1].upper() + text[1:] + ".", stacklevel=2)
        count += 1
    return _from_native(native, count)
