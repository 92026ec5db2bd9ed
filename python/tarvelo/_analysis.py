"""Ring percolation analysis of ase.Atoms objects and trajectory files."""

from __future__ import annotations

import numbers
import os
import warnings
from collections.abc import Iterable, Mapping
from typing import Any, Iterator, NamedTuple, Sequence

import numpy as np

from . import _native

#: The keys of the analyzer's report, in its order.
REPORT_KEYS = tuple(_native.REPORT_KEYS)

#: The keys of the chemistry census (``chemistry=True``), after the report's others, in its order.
CHEMISTRY_KEYS = tuple(_native.CHEMISTRY_KEYS)


def _read_only(array: np.ndarray) -> np.ndarray:
    """A view of the array that cannot be written to: a result is what the analysis found."""
    view = array.view()
    view.flags.writeable = False
    return view


def _percolation(percolates: tuple, periodic: tuple) -> tuple:
    """Percolation along each axis; None along an axis that is not periodic, where it has no meaning."""
    return tuple(bool(p) if q else None for p, q in zip(percolates, periodic))


class Ring(NamedTuple):
    """One six-membered carbon ring of a frame.

    Parameters
    ----------
    atoms : tuple of int
        The six atom indices, in ring order.
    intact : bool
        No atom of the ring breaks it under the intact rule (by default: none is in a functional
        group).
    domain : int
        Index into the result's ``domain_list``; -1 when the ring is not intact.
    """

    atoms: tuple  #: six atom indices
    intact: bool  #: no atom of the ring breaks it under the intact rule (default: none is in a functional group)
    domain: int  #: index into ``result.domain_list``; -1 when not intact


class Domain(NamedTuple):
    """A connected set of intact rings (rings sharing atoms).

    Parameters
    ----------
    rings : numpy.ndarray of int
        Indices into the result's ``ring_table``, ascending.
    percolates : tuple of (bool or None)
        Along a, b, c: the domain reaches its own periodic image along that axis; None along an
        axis that is not periodic.
    """

    rings: np.ndarray  #: ring indices, ascending
    percolates: tuple  #: (a, b, c): reaches its own periodic image along that axis; None where not periodic


class Rings:
    """The rings of a frame as read-only columns, one row per ring.

    ``atoms`` (n, 6): each ring's atom indices, ``intact`` (n,) and ``domain`` (n,) as in
    ``Ring``. Indexing and iterating give ``Ring`` tuples. A result's ``ring_table`` makes it.

    Parameters
    ----------
    native : tarvelo._native.FrameAnalysis
        The compiled analysis of the frame.
    """

    def __init__(self, native: _native.FrameAnalysis):
        self.atoms: np.ndarray = _read_only(native.ring_atoms)
        self.intact: np.ndarray = _read_only(native.ring_intact)
        self.domain: np.ndarray = _read_only(native.ring_domain)

    def __len__(self) -> int:
        return len(self.intact)

    def __getitem__(self, index: int) -> Ring:
        return Ring(tuple(int(a) for a in self.atoms[index]), bool(self.intact[index]), int(self.domain[index]))

    def __iter__(self) -> Iterator[Ring]:
        return (self[i] for i in range(len(self)))

    def __repr__(self) -> str:
        return f"<Rings: {len(self)} rings, {int(self.intact.sum())} intact>"


class PerAtom:
    """Per-atom arrays of one frame's analysis, one read-only entry per atom.

    ``group_kind``: code of the functional group holding the atom (see ``tarvelo.GROUP_KINDS``),
    -1 for none; ``sp2``: a carbon in no group; ``intact_rings``: intact rings the atom is part
    of; ``domain``: domain of the atom's intact rings, -1 for none; ``in_percolating_domain``:
    that domain percolates along some axis (the analyzer's ``--annotate`` column). With
    ``chemistry=True`` also ``coordination``: the atom's bonded neighbours of any element, and
    ``fragment``: the atom's piece of the bond network, pieces numbered from 0 in the order of
    their first atoms (both None without it). A result's ``per_atom`` makes it.

    Parameters
    ----------
    arrays : dict of str to numpy.ndarray
        The arrays under their names.
    """

    #: The columns every analysis has, in table order.
    COLUMNS = ("group_kind", "sp2", "intact_rings", "domain", "in_percolating_domain")
    #: The columns of the chemistry census, present with ``chemistry=True``.
    CHEMISTRY_COLUMNS = ("coordination", "fragment")

    def __init__(self, arrays: dict):
        self.group_kind: np.ndarray = _read_only(arrays["group_kind"])
        self.sp2: np.ndarray = _read_only(arrays["sp2"])
        self.intact_rings: np.ndarray = _read_only(arrays["intact_rings"])
        self.domain: np.ndarray = _read_only(arrays["domain"])
        self.in_percolating_domain: np.ndarray = _read_only(arrays["in_percolating_domain"])
        chemistry = "coordination" in arrays
        self.coordination: np.ndarray | None = _read_only(arrays["coordination"]) if chemistry else None
        self.fragment: np.ndarray | None = _read_only(arrays["fragment"]) if chemistry else None

    def columns(self) -> tuple:
        """Name the arrays it holds.

        Returns
        -------
        tuple of str
            ``COLUMNS``, then ``CHEMISTRY_COLUMNS`` when the analysis took the chemistry census.
        """
        return self.COLUMNS + (self.CHEMISTRY_COLUMNS if self.coordination is not None else ())

    def __repr__(self) -> str:
        return f"<PerAtom: {len(self.sp2)} atoms>"


class _StoredAnalysis:
    """A frame's analysis held as plain data: what a pickled AnalysisResult comes back as."""

    def __init__(self, state: dict):
        self.__dict__.update(state)

    @classmethod
    def of(cls, native) -> "_StoredAnalysis":
        if isinstance(native, cls):
            return native
        names = ("summary", "frame", "atom_count", "cell_completion", "warnings", "largest_domain", "percolates", "periodic",
                 "ring_atoms", "ring_intact", "ring_domain", "domain_count", "timestep", "time")
        state = {name: getattr(native, name) for name in names}
        state["domains"] = [(native.domain_rings(d), native.domain_percolates(d)) for d in range(native.domain_count)]
        state["atoms"] = native.atom_view()
        return cls(state)

    def domain_rings(self, d: int) -> np.ndarray:
        return self.domains[d][0]

    def domain_percolates(self, d: int) -> tuple:
        return self.domains[d][1]

    def atom_view(self) -> dict:
        return self.atoms


def _restore(state: dict) -> "AnalysisResult":
    return AnalysisResult(_StoredAnalysis(state))


class AnalysisResult(Mapping):
    """The ring percolation analysis of one frame.

    A read-only mapping of the analyzer's report: ``result["rings"]``, ``"rings" in result``,
    ``len(result)``, ``list(result)`` and ``dict(result)`` give its keys and numbers, in the
    report's order. Attributes add what the report does not print: ``frame`` (the frame's index
    in its file, as the analyzer's CSV numbers it; 0 for ``tarvelo.analyze``), ``atom_count``,
    ``ring_table`` and ``domain_list`` (the rings and domains themselves), ``per_atom``,
    ``largest_domain``, ``percolates`` and ``periodic``, ``timestep`` and ``time`` (as the file
    gives them; None otherwise). Report keys that are also attributes (``intact_rings``,
    ``sp2_fraction``, ...) mean the same number either way. Percolation along an axis that is not
    periodic is None (the analyzer's JSON says false there). The arrays are read-only. With
    ``chemistry=True`` the keys ``CHEMISTRY_KEYS`` follow the others (``result["sp3_carbons"]``).
    ``tarvelo.analyze`` and ``tarvelo.analyze_file`` make results; they pickle, and two are equal
    when their frame, report, rings, domains and per-atom arrays are.

    Parameters
    ----------
    native : tarvelo._native.FrameAnalysis
        The compiled analysis of the frame.
    """

    __slots__ = ("_native", "_summary", "_rings", "_domains", "_per_atom")

    def __init__(self, native: _native.FrameAnalysis):
        self._native = native
        self._summary = native.summary
        for axis, periodic in zip("abc", native.periodic):
            if not periodic:
                self._summary[f"percolates_{axis}"] = None
        self._rings = None
        self._domains = None
        self._per_atom = None

    def __getitem__(self, key: str):
        return self._summary[key]

    def __iter__(self):
        return iter(self._summary)

    def __len__(self) -> int:
        return len(self._summary)

    def to_dict(self) -> dict:
        """Give the numbers of the analyzer's JSON report.

        Returns
        -------
        dict
            The report's values under its keys, in its order (percolation along an axis that is
            not periodic as None).
        """
        return dict(self._summary)

    @property
    def frame(self) -> int:
        """Index of the frame in its file, from 0."""
        return self._native.frame

    @property
    def atom_count(self) -> int:
        """The frame's atoms."""
        return self._native.atom_count

    @property
    def timestep(self) -> int | None:
        """The frame's timestep where its file gives one (LAMMPS dumps); None otherwise."""
        return self._native.timestep

    @property
    def time(self) -> float | None:
        """The frame's time where its file gives one; None otherwise.

        In the file's unit: extended XYZ ``time=`` or ``Time=``, a LAMMPS dump's ``ITEM: TIME``;
        ps in XTC, TRR and NetCDF files.
        """
        return self._native.time

    @property
    def intact_rings(self) -> int:
        """The rings with no carbon that breaks them under the intact rule, as ``result["intact_rings"]``."""
        return self._summary["intact_rings"]

    @property
    def intact_fraction(self) -> float:
        """Intact rings over rings, 0 without rings, as ``result["intact_fraction"]``."""
        return self._summary["intact_fraction"]

    @property
    def sp2_fraction(self) -> float:
        """Carbons in no functional group over carbons, 0 without carbon, as ``result["sp2_fraction"]``."""
        return self._summary["sp2_fraction"]

    @property
    def largest_domain_rings(self) -> int:
        """The rings of the largest domain, 0 without domains, as ``result["largest_domain_rings"]``."""
        return self._summary["largest_domain_rings"]

    @property
    def largest_domain(self) -> int:
        """Index of the domain with most rings; -1 when there is none."""
        return self._native.largest_domain

    @property
    def percolates_a(self) -> bool | None:
        """Some domain reaches its own image along a; None when a is not periodic."""
        return self._summary["percolates_a"]

    @property
    def percolates_b(self) -> bool | None:
        """Some domain reaches its own image along b; None when b is not periodic."""
        return self._summary["percolates_b"]

    @property
    def percolates_c(self) -> bool | None:
        """Some domain reaches its own image along c; None when c is not periodic."""
        return self._summary["percolates_c"]

    @property
    def percolates(self) -> tuple:
        """(a, b, c): some domain percolates along that axis; None along an axis that is not periodic."""
        return _percolation(self._native.percolates, self._native.periodic)

    @property
    def periodic(self) -> tuple:
        """The frame's pbc flags along a, b, c, as analysed."""
        return self._native.periodic

    @property
    def ring_table(self) -> Rings:
        """The rings as columns (``result["rings"]`` is their number)."""
        if self._rings is None:
            self._rings = Rings(self._native)
        return self._rings

    @property
    def domain_list(self) -> list:
        """The domains, a list of ``Domain`` ordered by their smallest ring index.

        ``result["domains"]`` is their number.
        """
        if self._domains is None:
            native = self._native
            self._domains = [
                Domain(_read_only(native.domain_rings(d)), _percolation(native.domain_percolates(d), native.periodic))
                for d in range(native.domain_count)
            ]
        return self._domains

    @property
    def per_atom(self) -> PerAtom:
        """Per-atom arrays, from the analysis's own bond search; the numpy arrays are made on first use."""
        if self._per_atom is None:
            self._per_atom = PerAtom(self._native.atom_view())
        return self._per_atom

    def __repr__(self) -> str:
        numbers = ", ".join(f"{k}={v!r}" for k, v in self._summary.items())
        return f"AnalysisResult(frame={self.frame}, {numbers})"

    def __reduce__(self):
        # The compiled analysis does not pickle; its data does (for Dask, multiprocessing, caches).
        return _restore, (_StoredAnalysis.of(self._native).__dict__,)

    def __eq__(self, other) -> bool:
        """Equal results: the same frame, report, rings, domains and per-atom arrays."""
        if not isinstance(other, AnalysisResult):
            return NotImplemented
        mine, theirs = _StoredAnalysis.of(self._native), _StoredAnalysis.of(other._native)
        if (self.frame, self.to_dict(), self.largest_domain) != (other.frame, other.to_dict(), other.largest_domain):
            return False
        arrays = ("ring_atoms", "ring_intact", "ring_domain")
        if not all(np.array_equal(getattr(mine, name), getattr(theirs, name)) for name in arrays):
            return False
        if len(mine.domains) != len(theirs.domains) or any(
            not np.array_equal(a[0], b[0]) or tuple(a[1]) != tuple(b[1]) for a, b in zip(mine.domains, theirs.domains)
        ):
            return False
        if mine.atoms.keys() != theirs.atoms.keys():
            return False
        return all(np.array_equal(mine.atoms[name], theirs.atoms[name]) for name in mine.atoms)

    __hash__ = None

    def to_dataframe(self, table: str = "rings"):
        """Make a pandas DataFrame of the rings, the domains or the atoms, one row each.

        Parameters
        ----------
        table : {"rings", "domains", "atoms"}, default "rings"
            ``"rings"``: the columns atom_0 ... atom_5, intact, domain; ``"domains"``: rings (their
            number), percolates_a, percolates_b, percolates_c; ``"atoms"``: the ``per_atom``
            arrays.

        Returns
        -------
        pandas.DataFrame
            The table.

        Raises
        ------
        ValueError
            For another table's name.
        ImportError
            When pandas is not installed.
        """
        import pandas

        if table == "rings":
            rings = self.ring_table
            columns = {f"atom_{k}": rings.atoms[:, k] for k in range(6)}
            return pandas.DataFrame({**columns, "intact": rings.intact, "domain": rings.domain})
        if table == "domains":
            domains = self.domain_list
            return pandas.DataFrame(
                {
                    "rings": [len(d.rings) for d in domains],
                    **{f"percolates_{axis}": [d.percolates[k] for d in domains] for k, axis in enumerate("abc")},
                }
            )
        if table == "atoms":
            atoms = self.per_atom
            return pandas.DataFrame({name: getattr(atoms, name) for name in atoms.columns()})
        raise ValueError(f"to_dataframe() makes the table 'rings', 'domains' or 'atoms', not {table!r}.")


def _atoms_arrays(atoms, caller: str) -> tuple:
    """The numbers, positions, cell and pbc of an ase.Atoms object, as the compiled part reads them."""
    try:
        return atoms.arrays["numbers"], atoms.arrays["positions"], atoms.cell.array, atoms.pbc
    except AttributeError:
        raise TypeError(f"{caller}() needs an ase.Atoms object, not {type(atoms).__name__}.") from None


def _sentence(line: str) -> str:
    """The analyzer's warning line as a sentence: "warning: frame 3 has ..." becomes "Frame 3 has ..."."""
    text = line.removeprefix("warning: ").rstrip("\n")
    return text[:1].upper() + text[1:] + ("" if text.endswith(".") else ".")


def _warn_about_cell(native: _native.FrameAnalysis, name: str) -> None:
    if native.cell_completion:
        text = _native.cell_warning(native.cell_completion, name)
        warnings.warn(text[:1].upper() + text[1:] + ".", stacklevel=3)


def _check_threads(threads) -> None:
    if not isinstance(threads, numbers.Integral) or isinstance(threads, bool):
        raise TypeError(f"The number of threads must be a whole number, not {threads!r}.")
    if threads < 1:
        raise ValueError(f"The number of threads must be at least 1, not {threads}.")
    if threads > _native.MAX_THREADS:
        raise ValueError(f"The number of threads must be at most {_native.MAX_THREADS}, not {threads}.")


def _check_ring_sizes(ring_sizes) -> None:
    if ring_sizes is None:
        return
    if isinstance(ring_sizes, bool) or not isinstance(ring_sizes, numbers.Integral):
        raise TypeError(f"ring_sizes must be a whole number from 3 to {_native.MAXIMUM_RING_SIZE}, not {ring_sizes!r}.")
    if not 3 <= ring_sizes <= _native.MAXIMUM_RING_SIZE:
        raise ValueError(
            f"ring_sizes must be a whole number from 3 to {_native.MAXIMUM_RING_SIZE}, not {ring_sizes!r}."
        )


def _check_text(value, name: str) -> None:
    """A text argument: None or a str."""
    if value is not None and not isinstance(value, str):
        raise TypeError(f"{name} must be a string, not {type(value).__name__}.")


def _chemistry_options(chemistry, intact_rule, bond_cutoffs) -> tuple:
    """The keywords chemistry, intact_rule and bond_cutoffs as the compiled part takes them:
    (chemistry, rule, [(pair, distance), ...]); the compiled part checks the rule's name, the
    pairs' elements and the distances. None stands for the default."""
    chemistry = False if chemistry is None else chemistry
    intact_rule = "groups" if intact_rule is None else intact_rule
    if not isinstance(chemistry, (bool, np.bool_)):
        raise TypeError(f"chemistry must be True or False, not {chemistry!r}.")
    _check_text(intact_rule, "intact_rule")
    if bond_cutoffs is None:
        bond_cutoffs = {}
    if not isinstance(bond_cutoffs, Mapping):
        raise TypeError(f"bond_cutoffs must be a mapping such as {{'C-C': 1.85}}, not {type(bond_cutoffs).__name__}.")
    pairs = []
    for pair, distance in bond_cutoffs.items():
        if not isinstance(pair, str):
            raise ValueError(f"bond_cutoffs: {pair!r} is not a pair of element symbols joined by '-', as in C-C.")
        if isinstance(distance, (bool, np.bool_)) or not isinstance(distance, numbers.Real):
            raise ValueError(f"bond_cutoffs: the cut-off of {pair}, {distance!r}, is not a distance in Å.")
        pairs.append((pair, float(distance)))
    return bool(chemistry), intact_rule, pairs


def analyze(
    atoms,
    *,
    threads: int = 1,
    ring_sizes: int | None = None,
    chemistry: bool = False,
    intact_rule: str = "groups",
    bond_cutoffs: Mapping[str, float] | None = None,
) -> AnalysisResult:
    """Analyse the ring percolation of one ``ase.Atoms`` object.

    The six-membered carbon rings, which are intact, the domains of intact rings sharing atoms,
    whether a domain percolates along each periodic axis, and the sp2 fraction, as the analyzer
    reports them for a frame. The GIL is released while the analysis runs.

    Parameters
    ----------
    atoms : ase.Atoms
        The frame: ``atoms.numbers``, ``atoms.positions``, the cell and pbc are read as arrays.
    threads : int, default 1
        The threads the analysis may use, 1 to 1024; the result is the same for any number.
    ring_sizes : int, optional
        3 to ``tarvelo.MAXIMUM_RING_SIZE``: add the key ``ring_size_counts``, the numbers of
        shortest-path rings of sizes 3 to ``ring_sizes`` (see ``tarvelo.ring_statistics``), and
        the defect counts ``stone_wales``, ``divacancies_585``, ``divacancies_555777`` and
        ``vacancies_59``, from the same bond search, as the analyzer's ``--ring-sizes``. None:
        neither.
    chemistry : bool, default False
        Also take the chemistry census: the keys ``CHEMISTRY_KEYS`` (the analyzer's
        ``--chemistry``) and the ``per_atom`` arrays ``coordination`` and ``fragment``.
    intact_rule : {"groups", "oxygen", "pristine"}, default "groups"
        What breaks a ring: a carbon in a functional group, a carbon bonded to an oxygen, or a
        carbon without exactly three bonded neighbours, all of them carbon.
    bond_cutoffs : mapping of str to float, optional
        Upper bond distances in Å of pairs of elements, such as ``{"C-C": 1.85}``, in place of
        1.15 times the sum of their covalent radii, at most 4 Å (the analyzer's
        ``--bond-cutoff``).

    Returns
    -------
    AnalysisResult
        The analysis; its ``frame`` is 0.

    Raises
    ------
    TypeError
        For atoms that are not an ``ase.Atoms`` object and arguments of the wrong type.
    ValueError
        For atoms that cannot be analysed (periodic without a cell, positions that are not
        finite, arrays of the wrong shape, ...), a number of threads or ring size out of range,
        and a rule or cut-off the analyzer refuses.

    Warns
    -----
    UserWarning
        For a periodic frame whose cell spans no volume: non-periodic axes of length zero are
        filled in, and any other such cell is analysed as none.

    Examples
    --------
    >>> result = tarvelo.analyze(ase.build.graphene(size=(4, 4, 1), vacuum=5))
    >>> result["rings"], result.percolates
    (16, (True, True, None))
    """
    numbers, positions, cell, pbc = _atoms_arrays(atoms, "analyze")
    _check_threads(threads)
    _check_ring_sizes(ring_sizes)
    native = _native.analyze_arrays(
        numbers, positions, cell, pbc, threads, int(ring_sizes or 0),
        *_chemistry_options(chemistry, intact_rule, bond_cutoffs),
    )
    _warn_about_cell(native, "the atoms")
    return AnalysisResult(native)


def _type_elements(elements: Sequence | None) -> list:
    """Atomic numbers of LAMMPS atom types 1, 2, ... from symbols or numbers; ValueError names a bad entry."""
    if elements is None:
        return []
    return _native.type_elements(list(elements))


def _pbc_flags(pbc: Any) -> list | None:
    """Three periodicity flags from one flag for all axes or three."""
    if pbc is None:
        return None
    if isinstance(pbc, (bool, np.bool_)):
        return [bool(pbc)] * 3
    flags = list(pbc)
    if len(flags) != 3 or not all(isinstance(flag, (bool, np.bool_)) for flag in flags):
        raise ValueError(f"pbc must be one flag or three (True or False), not {pbc!r}.")
    return [bool(flag) for flag in flags]


def _selection_text(index: Any) -> str:
    """ASE's index as the text the library parses: "5", "-1", "10:", "::10", "100:200:5"."""
    if isinstance(index, str):
        return index
    if isinstance(index, slice):
        parts = ("" if part is None else str(int(part)) for part in (index.start, index.stop, index.step))
        return ":".join(parts)
    if isinstance(index, (int, np.integer)) and not isinstance(index, bool):
        return str(int(index))
    raise TypeError(f"The frame index must be an int, a slice or a string such as '::10', not {type(index).__name__}.")


def _warning_text(warning: tuple, path: str) -> str:
    """A warning of the file's analysis in Python's words."""
    kind, frame, frames, text = warning
    if kind in ("cell_completed", "periodicity_ignored"):
        line = _native.cell_warning("completed" if kind == "cell_completed" else "ignored", path)
        return line[:1].upper() + line[1:] + "."
    if kind == "no_atoms":
        return f"Frame {frame} has no atoms; its report is all zeros."
    if kind == "no_carbon":
        return f"Frame {frame} has no carbon atoms; its report is all zeros."
    if kind == "elements_from_masses":
        return _sentence(text + "; give elements= for others")
    if kind in ("reader_note", "periodicity_given"):
        return _sentence(text)
    if kind == "type_numbers":
        if frames == 1:
            return (
                f"Frame {frame} of a LAMMPS file holds only the first elements, as LAMMPS atom types read as "
                "atomic numbers do; give the elements with elements=."
            )
        return (
            f"{frames} frames, from frame {frame} on, of a LAMMPS file hold only the first elements, as LAMMPS "
            "atom types read as atomic numbers do; give the elements with elements=."
        )
    return text


def _results(trajectory: _native.Trajectory, path: str, index: str) -> Iterator[AnalysisResult]:
    while True:
        native = trajectory.next()
        if native is None:
            break
        for warning in native.warnings:
            warnings.warn(_warning_text(warning, path), stacklevel=2)
        yield AnalysisResult(native)
    for warning in trajectory.end_warnings:
        warnings.warn(_warning_text(warning, path), stacklevel=2)
    if trajectory.frames_selected == 0:
        total = trajectory.frame_count
        if total is None:
            total = trajectory.count_frames()
        if total > 0:
            raise IndexError(f"The index {index} selects none of the {total} frames in {path}.")


def analyze_file(
    path: str | os.PathLike,
    index: Any = ":",
    format: str | None = None,
    *,
    elements: Sequence | None = None,
    atom_style: str | None = None,
    topology: str | os.PathLike | None = None,
    threads: int | None = None,
    ring_sizes: int | None = None,
    pbc: bool | Sequence[bool] | None = None,
    cell: Sequence[float] | None = None,
    chemistry: bool = False,
    intact_rule: str = "groups",
    bond_cutoffs: Mapping[str, float] | None = None,
) -> Iterator[AnalysisResult]:
    """Analyse the frames of a trajectory file, one result per frame in file order.

    The file is read as the analyzer reads it: PDBx/mmCIF files and the formats with a native
    reader (extended XYZ, XYZ, LAMMPS, VASP, GROMACS, DCD, XTC, TRR, NetCDF) by the built-in
    readers, other files through ``ase.io.iread``. The frames are analysed ahead on a pool of
    threads and handed out in file order; a frame that fails halfway through the file ends the
    iteration with its error after the frames before it.

    Parameters
    ----------
    path : str or os.PathLike
        The trajectory file, compressed (gzip, bzip2, xz, zstd) or not.
    index : int, slice or str, default ":"
        The frames, as ``ase.io.read`` takes them: ":" every frame, "-1" the last, "::10" every
        tenth, an int or a slice.
    format : str, optional
        An ASE format name; None: guessed from the file, as the analyzer guesses it.
    elements : sequence of str or int, optional
        The elements of LAMMPS atom types 1, 2, ... as symbols or atomic numbers. Without it a
        LAMMPS data file takes them from its masses where they are standard atomic weights.
    atom_style : str, optional
        The atom style of a LAMMPS data file ("atomic", "charge", "molecular", "full"); None:
        as its Atoms line says, else the one style its lines' field count fits, else "full".
    topology : str or os.PathLike, optional
        A file of the same atoms whose first frame names their elements (a .gro, PDB, extended
        XYZ or PDBx file), which DCD, XTC, TRR and NetCDF trajectories need.
    threads : int, optional
        The threads the frames are analysed on, 1 to 1024; None: one per core. The results are
        the same for any number.
    ring_sizes : int, optional
        3 to ``tarvelo.MAXIMUM_RING_SIZE``: add the key ``ring_size_counts``, the numbers of
        shortest-path rings of sizes 3 to ``ring_sizes`` (see ``tarvelo.ring_statistics``), and
        the defect counts ``stone_wales``, ``divacancies_585``, ``divacancies_555777`` and
        ``vacancies_59``, from the same bond search, as the analyzer's ``--ring-sizes``. None:
        neither.
    pbc : bool or sequence of 3 bool, optional
        The periodicity of every frame, one flag for all axes or three, as the analyzer's
        ``--pbc``; None: the file's. For files that carry none (DCD, XTC).
    cell : sequence of float, optional
        The cell of every frame of a file that has none, as the analyzer's ``--cell``: three
        lengths in Å, or those and the angles alpha, beta, gamma in degrees.
    chemistry : bool, default False
        Also take the chemistry census: the keys ``CHEMISTRY_KEYS`` (the analyzer's
        ``--chemistry``) and the ``per_atom`` arrays ``coordination`` and ``fragment``.
    intact_rule : {"groups", "oxygen", "pristine"}, default "groups"
        What breaks a ring: a carbon in a functional group, a carbon bonded to an oxygen, or a
        carbon without exactly three bonded neighbours, all of them carbon.
    bond_cutoffs : mapping of str to float, optional
        Upper bond distances in Å of pairs of elements, such as ``{"C-C": 1.85}``, in place of
        1.15 times the sum of their covalent radii, at most 4 Å (the analyzer's
        ``--bond-cutoff``).

    Returns
    -------
    iterator of AnalysisResult
        The frames' analyses. Each result's ``frame`` is the frame's index in the file, its
        ``timestep`` and ``time`` those the file gives (else None).

    Raises
    ------
    TypeError
        At once, for an argument of the wrong type.
    FileNotFoundError
        At once, when the file does not exist (``IsADirectoryError`` for a directory).
    OSError
        When the file cannot be opened or read: at once, or while iterating once the frames
        before the failure are handed out.
    ValueError
        For a bad index, option, rule or cut-off at once, and while iterating for a frame that
        cannot be analysed.
    IndexError
        At the end of the iteration, when the index selects none of the file's frames.
    EOFError
        While iterating, when the file ends inside a frame (one still being written): its whole
        frames are handed out first, and the message is the analyzer's warning, so that a loop
        that catches it keeps what it got.

    Warns
    -----
    UserWarning
        For a frame without atoms or carbon, a periodic frame whose cell spans no volume, a
        LAMMPS file read without ``elements`` (the elements taken from its masses, or type
        numbers read as atomic numbers), ``pbc`` standing for the flags the file gives, and what
        else the reader assumed.

    Examples
    --------
    >>> for result in tarvelo.analyze_file("run.lammpstrj", "::10", elements=["C", "O", "H"]):
    ...     print(result.frame, result["intact_fraction"])
    """
    return _analyze_file(path, format, index, elements, atom_style, topology, threads, ring_sizes, pbc=pbc, cell=cell,
                         chemistry=chemistry, intact_rule=intact_rule, bond_cutoffs=bond_cutoffs)


def _analyze_file(path, format, index, elements, atom_style, topology, threads, ring_sizes, start=None, pbc=None,
                  cell=None, chemistry=None, intact_rule=None, bond_cutoffs=None):
    """analyze_file; a piece of a file split between tasks begins at ``start``, a piece start of
    ``Trajectory.piece_start``."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"analyze_file() needs the path of a file, not {type(path).__name__}.")
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"Could not open '{path}'.")
    if os.path.isdir(path):
        raise IsADirectoryError(f"Could not open '{path}': it is a directory.")
    if threads is not None:
        _check_threads(threads)
    _check_ring_sizes(ring_sizes)
    _check_text(format, "format")
    _check_text(atom_style, "atom_style")
    if elements is not None and (isinstance(elements, (str, bytes)) or not isinstance(elements, Iterable)):
        raise TypeError(f"elements must be a sequence of element symbols or atomic numbers, not {elements!r}.")
    index = _selection_text(index)
    if topology is not None and not isinstance(topology, (str, os.PathLike)):
        raise TypeError(f"topology must be a path, not {type(topology).__name__}.")
    topology = "" if topology is None else os.fspath(topology)
    options = _chemistry_options(chemistry, intact_rule, bond_cutoffs)
    _native.check_analysis_options(*options)
    trajectory = _native.Trajectory(
        path, format or "", index, _type_elements(elements), atom_style or "", topology, threads or 0,
        int(ring_sizes or 0), start, _pbc_flags(pbc), None if cell is None else [float(value) for value in cell],
        *options,
    )
    return _results(trajectory, path, index)
