"""Shortest-path ring statistics of one ``ase.Atoms`` object."""

from __future__ import annotations

import warnings
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from . import _native
from ._analysis import _atoms_arrays, _chemistry_options

MAXIMUM_RING_SIZE: int = _native.MAXIMUM_RING_SIZE


@dataclass(frozen=True)
class RingStatistics:
    """The shortest-path rings of a frame's carbon network, sizes 3 to ``max_size``.

    ``counts[k]`` is the number of rings of size ``sizes[k]``; ``rings`` holds every ring as a
    tuple of atom indices in ring order, ordered by size and then by its atoms (each written
    from its smallest atom towards the smaller of that atom's two ring neighbours);
    ``per_atom[a, k]`` is the number of rings of size ``sizes[k]`` atom ``a`` is in.
    """

    max_size: int
    counts: np.ndarray
    rings: list[tuple[int, ...]]
    per_atom: np.ndarray

    @property
    def sizes(self) -> np.ndarray:
        """The ring sizes the counts are for: 3, 4, ..., max_size."""
        return np.arange(3, self.max_size + 1)

    def to_dict(self) -> dict[int, int]:
        """Ring counts keyed by size."""
        return {int(size): int(count) for size, count in zip(self.sizes, self.counts)}


def ring_statistics(
    atoms, max_size: int = 12, *, threads: int = 1, bond_cutoffs: Mapping[str, float] | None = None
) -> RingStatistics:
    """Shortest-path rings (Franzblau) of the carbon network of one ``ase.Atoms`` object.

    A ring is a cycle of bonded carbons in which, for every pair of its atoms, the shorter way
    round is a shortest path between them in the whole network; a cycle that wraps around a
    periodic cell is no ring. Bonds are those of ``tarvelo.analyze``, with its ``bond_cutoffs``
    (such as ``{"C-C": 1.85}``). ``max_size`` runs from 3
    to ``MAXIMUM_RING_SIZE``; a network so dense that its rings could not be listed in
    reasonable time raises ``ValueError``, as do atoms that ``analyze`` refuses.

    >>> stats = tarvelo.ring_statistics(atoms)
    >>> stats.counts          # rings of sizes 3, 4, ..., 12
    array([ 0,  0,  2, 20,  2,  0,  0,  0,  0,  0])
    """
    numbers, positions, cell, pbc = _atoms_arrays(atoms, "ring_statistics")
    if isinstance(max_size, bool) or not isinstance(max_size, (int, np.integer)):
        raise TypeError(f"max_size must be an integer, not {type(max_size).__name__}.")
    counts, ring_atoms, offsets, per_atom, completion = _native.ring_statistics_arrays(
        numbers, positions, cell, pbc, int(max_size), threads, _chemistry_options(False, "groups", bond_cutoffs)[2]
    )
    if completion:
        text = _native.cell_warning(completion, "the atoms")
        warnings.warn(text[:1].upper() + text[1:] + ".", stacklevel=2)
    atom_list = ring_atoms.tolist()
    bounds = offsets.tolist()
    rings = [tuple(atom_list[bounds[r] : bounds[r + 1]]) for r in range(len(bounds) - 1)]
    return RingStatistics(int(max_size), counts, rings, per_atom)
