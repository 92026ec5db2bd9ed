"""Shortest-path ring statistics of one ``ase.Atoms`` object."""

from __future__ import annotations

import warnings
from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np

from . import _native
from ._analysis import _atoms_arrays, _chemistry_options

#: The largest ring size ``ring_statistics`` and ``ring_sizes=`` accept: the work per atom grows
#: steeply with it.
MAXIMUM_RING_SIZE: int = _native.MAXIMUM_RING_SIZE


@dataclass(frozen=True)
class RingStatistics:
    """The shortest-path rings of a frame's carbon network, sizes 3 to ``max_size``.

    Parameters
    ----------
    max_size : int
        The largest ring size searched for.
    counts : numpy.ndarray of int
        ``counts[k]`` is the number of rings of size ``sizes[k]``.
    rings : list of tuple of int
        Every ring as a tuple of atom indices in ring order, ordered by size and then by its
        atoms (each written from its smallest atom towards the smaller of that atom's two ring
        neighbours). In a cell smaller than a ring, the ring holds several images of one atom,
        and that atom appears as often.
    per_atom : numpy.ndarray of int, shape (atoms, max_size - 2)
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
        """Give the ring counts keyed by size.

        Returns
        -------
        dict of int to int
            The number of rings of each size 3 to ``max_size``, in that order.
        """
        return {int(size): int(count) for size, count in zip(self.sizes, self.counts)}


def ring_statistics(
    atoms, max_size: int = 12, *, threads: int = 1, bond_cutoffs: Mapping[str, float] | None = None
) -> RingStatistics:
    """Find the shortest-path rings of the carbon network of one ``ase.Atoms`` object.

    A ring (King 1967, Franzblau 1991) is a cycle of bonded carbons in which, for every pair of
    its atoms, the shorter way round is a shortest path between them in the whole network; a
    cycle that wraps around a periodic cell is no ring, and a ring is counted once however many
    of its periodic images there are. The bonds are those of ``tarvelo.analyze``.

    Parameters
    ----------
    atoms : ase.Atoms
        The frame; its numbers, positions, cell and pbc are read.
    max_size : int, default 12
        The largest ring size, 3 to ``MAXIMUM_RING_SIZE``.
    threads : int, default 1
        The threads the search may use, 1 to 1024; the rings are the same for any number.
    bond_cutoffs : mapping of str to float, optional
        Upper bond distances in Å of pairs of elements, such as ``{"C-C": 1.85}``, as
        ``tarvelo.analyze`` takes them.

    Returns
    -------
    RingStatistics
        The rings, their counts by size and per atom.

    Raises
    ------
    TypeError
        For atoms that are not an ``ase.Atoms`` object and arguments of the wrong type.
    ValueError
        For a ``max_size`` outside 3 to ``MAXIMUM_RING_SIZE``, a number of threads out of range, a
        cut-off ``tarvelo.analyze`` refuses, atoms it refuses, and a network so densely bonded
        that its rings could not be listed in reasonable time.

    Warns
    -----
    UserWarning
        For a periodic frame whose cell spans no volume, as ``tarvelo.analyze`` does.

    Examples
    --------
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
