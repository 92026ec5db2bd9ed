"""Ring percolation analysis as an MDAnalysis analysis class.

Everything MDAnalysis reads (its topology formats, its trajectory readers, selections such as
``"resname GRA"``) can be analysed frame by frame::

    import MDAnalysis as mda
    from tarvelo.mda import RingPercolation

    u = mda.Universe("topol.tpr", "traj.xtc")
    analysis = RingPercolation(u.select_atoms("resname GRA")).run(step=10)
    analysis.results.intact_rings      # one number per analysed frame
    analysis.frames, analysis.times

MDAnalysis is not needed by the rest of the package; Debian packages it as python3-mdanalysis.
"""

from __future__ import annotations

from collections.abc import Mapping
from typing import Sequence

import numpy as np

try:
    from MDAnalysis.analysis.base import AnalysisBase
    from MDAnalysis.lib.mdamath import triclinic_vectors
except ImportError as error:  # pragma: no cover - exercised only where MDAnalysis is missing
    raise ImportError(
        "tarvelo.mda needs MDAnalysis, which is not installed (Debian: apt-get install python3-mdanalysis; "
        "elsewhere: pip install MDAnalysis). The rest of tarvelo works without it."
    ) from error

from . import _native
from ._analysis import CHEMISTRY_KEYS, REPORT_KEYS, AnalysisResult, _check_threads, _chemistry_options, _type_elements
from ._distributions import _from_native


def _atomic_number(symbol: str) -> int:
    """The atomic number of an element symbol in any case ("CL", "cl" and "Cl" are chlorine); 0 for none."""
    from ase.data import atomic_numbers

    symbol = symbol.strip()
    return atomic_numbers.get(symbol[:1].upper() + symbol[1:].lower(), 0) if symbol else 0


def _atomic_numbers(atomgroup, elements: Sequence | None) -> np.ndarray:
    """Atomic numbers of the group's atoms: from `elements` by atom type (LAMMPS types 1, 2, ...),
    else from the topology's elements, else guessed from the atom names as MDAnalysis guesses them."""
    if elements is not None:
        by_type = _type_elements(elements)
        numbers = []
        for atom_type in atomgroup.types:
            try:
                t = int(atom_type)
            except ValueError:
                raise ValueError(f"The elements are given by atom type, but the atom type {atom_type!r} is not a number.") from None
            if not 1 <= t <= len(by_type):
                raise ValueError(f"Atom type {t} has no element in elements, which names types 1 to {len(by_type)}.")
            numbers.append(by_type[t - 1])
        return np.asarray(numbers, dtype=np.int32)
    if hasattr(atomgroup, "elements") and all(atomgroup.elements):
        symbols = atomgroup.elements
    elif hasattr(atomgroup, "names"):
        from MDAnalysis.topology.guessers import guess_atom_element

        symbols = [guess_atom_element(name) for name in atomgroup.names]
    else:
        raise ValueError(
            "The atoms have neither elements nor names to tell their elements; give them by atom type with elements=."
        )
    return np.asarray([_atomic_number(str(s)) for s in symbols], dtype=np.int32)


class RingPercolation(AnalysisBase):
    """The analyzer's ring percolation report of every frame of an MDAnalysis trajectory.

    After ``run(start, stop, step)`` (or ``run(frames=[...])``): ``results`` holds one numpy
    array per report key (``results.rings``, ``results.intact_rings``, ... in the order of
    ``tarvelo.analyze_file``'s keys; percolation along an axis that is not periodic is false, as
    in the analyzer's JSON) with one entry per analysed frame, and ``results.analyses`` the
    frames' ``tarvelo.AnalysisResult`` objects when ``keep_analyses=True``; ``frames`` and
    ``times`` are the frames' indices and times, as MDAnalysis reports them.

    Parameters
    ----------
    atomgroup : MDAnalysis.AtomGroup
        The atoms to analyse: a selection, or ``universe.atoms``.
    elements : sequence of str or int, optional
        The elements of atom types 1, 2, ... (symbols or atomic numbers), for topologies that
        name their atoms by number only, such as LAMMPS files; None: the topology's elements,
        else guessed from the atom names as MDAnalysis guesses them.
    pbc : sequence of 3 bool, optional
        The periodicity along the cell axes a, b, c; None: along all three when the frame has
        a box, along none otherwise. ``(True, True, False)`` for a sheet with vacuum above it.
    threads : int, default 1
        The threads of each frame's analysis, 1 to 1024.
    chemistry : bool, default False
        Also take the chemistry census: ``results`` then holds an array per key of
        ``tarvelo.CHEMISTRY_KEYS`` (``results.sp3_carbons``, ``results.h2o``, ...).
    intact_rule : {"groups", "oxygen", "pristine"}, default "groups"
        What breaks a ring, as in ``tarvelo.analyze``.
    bond_cutoffs : mapping of str to float, optional
        Upper bond distances in Å of pairs of elements, as in ``tarvelo.analyze``.
    keep_analyses : bool, default False
        Keep each frame's ``tarvelo.AnalysisResult`` in ``results.analyses``.
    distributions : bool, default False
        ``results.distributions`` becomes a ``tarvelo.Distributions`` of the bond lengths,
        angles and coordination summed over the analysed frames, each from its frame's own bond
        search (as ``tarvelo.distributions`` gives them).
    **kwargs
        Passed on to ``MDAnalysis.analysis.base.AnalysisBase`` (``verbose``).

    Raises
    ------
    TypeError
        For a number of threads that is not a whole number.
    ValueError
        For an empty atom group, a ``pbc`` that is not three values, a number of threads out of
        range, a rule or cut-off the analyzer refuses, and atom types that ``elements`` does not
        cover (or that are not numbers).

    Examples
    --------
    >>> u = MDAnalysis.Universe("topol.tpr", "traj.xtc")
    >>> analysis = RingPercolation(u.select_atoms("resname GRA")).run(step=10)
    >>> analysis.results.intact_rings  # one number per analysed frame
    """

    def __init__(
        self,
        atomgroup,
        elements: Sequence | None = None,
        *,
        pbc: Sequence[bool] | None = None,
        threads: int = 1,
        chemistry: bool = False,
        intact_rule: str = "groups",
        bond_cutoffs: Mapping[str, float] | None = None,
        keep_analyses: bool = False,
        distributions: bool = False,
        **kwargs,
    ):
        super().__init__(atomgroup.universe.trajectory, **kwargs)
        _check_threads(threads)
        self._chemistry = _chemistry_options(chemistry, intact_rule, bond_cutoffs)
        _native.check_analysis_options(*self._chemistry)
        if len(atomgroup) == 0:
            raise ValueError("The atom group is empty: the selection matched no atoms.")
        if pbc is not None and len(pbc) != 3:
            raise ValueError(f"pbc gives the periodicity along a, b and c: three values, not {len(pbc)}.")
        self._atomgroup = atomgroup
        self._numbers = _atomic_numbers(atomgroup, elements)
        self._pbc = None if pbc is None else np.asarray(pbc, dtype=bool)
        self._threads = threads
        self._keep = keep_analyses
        self._with_distributions = bool(distributions)

    def _prepare(self):
        self._keys = REPORT_KEYS + (CHEMISTRY_KEYS if self._chemistry[0] else ())
        self._reports = {key: [] for key in self._keys}
        self._distributions = _native.BondDistributions() if self._with_distributions else None
        self._distribution_frames = 0
        self._analyses = []

    def _cell(self):
        dimensions = self._ts.dimensions
        if dimensions is None or not np.all(np.asarray(dimensions[:3]) > 0):
            return np.zeros((3, 3)), np.zeros(3, dtype=bool) if self._pbc is None else self._pbc
        cell = np.asarray(triclinic_vectors(dimensions), dtype=np.float64)
        return cell, np.ones(3, dtype=bool) if self._pbc is None else self._pbc

    def _single_frame(self):
        cell, pbc = self._cell()
        positions = np.asarray(self._atomgroup.positions, dtype=np.float64)
        native = _native.analyze_arrays(
            self._numbers, positions, cell, pbc, self._threads, 0, *self._chemistry, self._with_distributions
        )
        if self._distributions is not None:
            self._distributions.add_analysis(native)
            self._distribution_frames += 1
        result = AnalysisResult(native)
        # The arrays over frames hold the analyzer's report, false along an axis that is not periodic.
        summary = native.summary
        for key in self._keys:
            self._reports[key].append(summary[key])
        if self._keep:
            self._analyses.append(result)

    def _conclude(self):
        for key, values in self._reports.items():
            self.results[key] = np.asarray(values)
        if self._keep:
            self.results.analyses = self._analyses
        if self._distributions is not None:
            self.results.distributions = _from_native(self._distributions, self._distribution_frames)
