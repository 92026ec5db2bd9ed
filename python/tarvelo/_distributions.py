"""Bond-length, bond-angle and coordination distributions of carbon networks."""

from __future__ import annotations

import warnings
from dataclasses import dataclass

import numpy as np

from . import _native
from ._analysis import _atoms_arrays, _check_threads


@dataclass(frozen=True)
class Histogram:
    """Counts in bins: bin ``k`` covers ``bin_start[k]`` to ``bin_end[k]`` and holds ``count[k]``."""

    bin_start: np.ndarray
    bin_end: np.ndarray
    count: np.ndarray


@dataclass(frozen=True)
class Distributions:
    """Histograms summed over ``frames`` frames, as the analyzer's ``--distributions`` writes them.

    ``bond_length``: C-C bonds in 0.005 Å bins from 0.4 Å (the bond search's lower bound) to the
    C-C cut-off, each bond once. ``bond_angle``: C-C-C angles in 1° bins from 0° to 180°, every
    pair of carbon neighbours of each carbon, periodic images included. ``coordination``: the
    bonds of each carbon to atoms of any element, bins of one from 0.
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
    """The bond distributions of one ``ase.Atoms`` object or summed over frames (a list of them,
    ``ase.io.iread``, a trajectory), on the bonds of ``tarvelo.analyze``.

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
