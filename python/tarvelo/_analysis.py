"""Ring percolation analysis of ase.Atoms objects and trajectory files."""

from __future__ import annotations

import os
from typing import Any, Iterator, NamedTuple, Sequence

import numpy as np

from . import _native

REPORT_KEYS = (
    "rings",
    "intact_rings",
    "intact_fraction",
    "sp2_fraction",
    "domains",
    "largest_domain_rings",
    "percolates_a",
    "percolates_b",
    "percolates_c",
)


class Ring(NamedTuple):
    """One six-membered carbon ring."""

    atoms: tuple  #: six atom indices
    intact: bool  #: no atom of the ring is in a functional group
    domain: int  #: index into ``result.domains``; -1 when not intact


class Domain(NamedTuple):
    """A connected set of intact rings (rings sharing atoms)."""

    rings: np.ndarray  #: ring indices, ascending
    percolates: tuple  #: (a, b, c): reaches its own periodic image along that axis


class Rings:
    """The rings of a frame as columns: ``atoms`` (n, 6), ``intact`` (n,), ``domain`` (n,)."""

    def __init__(self, native: _native.FrameAnalysis):
        self.atoms: np.ndarray = native.ring_atoms
        self.intact: np.ndarray = native.ring_intact
        self.domain: np.ndarray = native.ring_domain

    def __len__(self) -> int:
        return len(self.intact)

    def __getitem__(self, index: int) -> Ring:
        return Ring(tuple(int(a) for a in self.atoms[index]), bool(self.intact[index]), int(self.domain[index]))

    def __iter__(self) -> Iterator[Ring]:
        return (self[i] for i in range(len(self)))

    def __repr__(self) -> str:
        return f"<Rings: {len(self)} rings, {int(self.intact.sum())} intact>"


class PerAtom:
    """Per-atom arrays of one frame's analysis, one entry per atom.

    ``group_kind``: code of the functional group holding the atom (see ``tarvelo.GROUP_KINDS``),
    -1 for none; ``sp2``: a carbon in no group; ``intact_rings``: intact rings the atom is part
    of; ``domain``: domain of the atom's intact rings, -1 for none.
    """

    def __init__(self, arrays: dict):
        self.group_kind: np.ndarray = arrays["group_kind"]
        self.sp2: np.ndarray = arrays["sp2"]
        self.intact_rings: np.ndarray = arrays["intact_rings"]
        self.domain: np.ndarray = arrays["domain"]

    def __repr__(self) -> str:
        return f"<PerAtom: {len(self.sp2)} atoms>"


class AnalysisResult:
    """The ring percolation analysis of one frame.

    ``result["rings"]`` and the other keys of the analyzer's JSON report give its numbers
    (``to_dict()`` all of them, in the report's order); ``rings``, ``domains`` and
    ``per_atom`` the details.
    """

    def __init__(self, native: _native.FrameAnalysis):
        self._native = native
        self._summary = native.summary
        self._rings = None
        self._domains = None
        self._per_atom = None

    def to_dict(self) -> dict:
        """The numbers of the analyzer's JSON report, under its keys and in its order."""
        return dict(self._summary)

    def keys(self):
        return self._summary.keys()

    def __getitem__(self, key: str):
        return self._summary[key]

    @property
    def intact_rings(self) -> int:
        return self._summary["intact_rings"]

    @property
    def intact_fraction(self) -> float:
        return self._summary["intact_fraction"]

    @property
    def sp2_fraction(self) -> float:
        return self._summary["sp2_fraction"]

    @property
    def largest_domain_rings(self) -> int:
        return self._summary["largest_domain_rings"]

    @property
    def largest_domain(self) -> int:
        """Index of the domain with most rings; -1 when there is none."""
        return self._native.largest_domain

    @property
    def percolates_a(self) -> bool:
        return self._summary["percolates_a"]

    @property
    def percolates_b(self) -> bool:
        return self._summary["percolates_b"]

    @property
    def percolates_c(self) -> bool:
        return self._summary["percolates_c"]

    @property
    def percolates(self) -> tuple:
        """(a, b, c): some domain percolates along that axis."""
        return self._native.percolates

    @property
    def periodic(self) -> tuple:
        """The frame's pbc flags."""
        return self._native.periodic

    @property
    def rings(self) -> Rings:
        if self._rings is None:
            self._rings = Rings(self._native)
        return self._rings

    @property
    def domains(self) -> list:
        """The domains (a list of ``Domain``), ordered by their smallest ring index."""
        if self._domains is None:
            native = self._native
            self._domains = [
                Domain(native.domain_rings(d), native.domain_percolates(d)) for d in range(native.domain_count)
            ]
        return self._domains

    @property
    def per_atom(self) -> PerAtom:
        """Per-atom arrays, from the analysis's own bond search; the numpy arrays are made on first use."""
        if self._per_atom is None:
            self._per_atom = PerAtom(self._native.atom_view())
        return self._per_atom

    def __repr__(self) -> str:
        return "AnalysisResult(" + ", ".join(f"{k}={v!r}" for k, v in self._summary.items()) + ")"


def analyze(atoms, *, threads: int = 1) -> AnalysisResult:
    """Ring percolation analysis of one ``ase.Atoms`` object.

    Reads ``atoms.numbers``, ``atoms.positions``, the cell and pbc as arrays. Raises
    ``ValueError`` for atoms that cannot be analysed: periodic without a cell, non-finite
    positions, arrays of the wrong shape, ...; the GIL is released while the analysis runs.
    """
    try:
        numbers = atoms.arrays["numbers"]
        positions = atoms.arrays["positions"]
        cell = atoms.cell.array
        pbc = atoms.pbc
    except AttributeError:
        raise TypeError(f"analyze() needs an ase.Atoms object, not {type(atoms).__name__}.") from None
    return AnalysisResult(_native.analyze_arrays(numbers, positions, cell, pbc, threads))


def _type_elements(elements: Sequence | None) -> list:
    """Atomic numbers of LAMMPS atom types 1, 2, ... from symbols or numbers."""
    if elements is None:
        return []
    from ase.data import atomic_numbers

    numbers = []
    for element in elements:
        if isinstance(element, str):
            if element not in atomic_numbers:
                raise ValueError(f"Unknown element '{element}' in elements.")
            numbers.append(atomic_numbers[element])
        else:
            numbers.append(int(element))
    return numbers


class _Reading(NamedTuple):
    """What a file may not say about itself."""

    type_elements: list  #: atomic numbers of LAMMPS atom types 1, 2, ...; empty = the readers' default
    atom_style: str  #: LAMMPS data atom style; empty = from the file


def _ase_read_options(format: str | None, path: str, reading: _Reading) -> dict:
    from ase.data import chemical_symbols
    from ase.io.formats import filetype

    try:
        kind = format or filetype(path, guess=False)
    except Exception:
        return {}
    options = {}
    if kind == "lammps-dump-text" and reading.type_elements:
        options["specorder"] = [chemical_symbols[z] for z in reading.type_elements]
    if kind == "lammps-data":
        if reading.type_elements:
            options["Z_of_type"] = {t + 1: z for t, z in enumerate(reading.type_elements)}
        if reading.atom_style:
            options["style"] = reading.atom_style
    return options


def _ase_frames(
    path: str, format: str | None, index: Any, reading: _Reading, threads: int
) -> Iterator[AnalysisResult]:
    import ase.io
    from ase.io.formats import filetype, ioformats

    options = _ase_read_options(format, path, reading)
    try:
        io = ioformats.get(format or filetype(path))
    except Exception:
        io = None
    if io is not None and io.single:
        # ASE refuses most selections on files of one frame; select from that frame here.
        selected = _selected(1, index)

        def frames():
            if len(selected):
                yield ase.io.read(path, format=format, **options)

        frames = frames()
    else:
        frames = ase.io.iread(path, index=index, format=format, **options)
    while True:
        try:
            atoms = next(frames)
        except StopIteration:
            return
        except Exception as error:
            reason = str(error) or type(error).__name__
            raise OSError(f"Failed to read trajectory '{path}': {reason}") from error
        yield analyze(atoms, threads=threads)


def _native_frames(
    path: str, format: str | None, native: str, index: Any, reading: _Reading, threads: int
) -> Iterator[AnalysisResult]:
    """Frames through the native reader; where it meets a feature it does not handle, ASE reads
    on from the frame it stopped at."""
    from ase.io.formats import string2index

    selection = string2index(index) if isinstance(index, str) else index
    if isinstance(selection, int):
        selection = slice(selection, None if selection == -1 else selection + 1)
    start, stop, step = selection.start, selection.stop, selection.step
    if step is not None and step < 1:
        raise ValueError(f"The frame index step must be positive, not {step}.")
    step = step or 1
    if (start or 0) < 0 or (stop or 0) < 0:
        try:
            frames = _native.NativeFrames(path, native, reading.type_elements, reading.atom_style)
            while frames.skip():
                pass
        except _native.UnsupportedFeature:
            yield from _ase_frames(path, format, index, reading, threads)
            return
        start, stop, step = slice(start, stop, step).indices(frames.position)
    wanted = start or 0
    try:
        frames = _native.NativeFrames(path, native, reading.type_elements, reading.atom_style)
        while stop is None or wanted < stop:
            while frames.position < wanted:
                if not frames.skip():
                    return
            result = frames.analyze_next(threads)
            if result is None:
                return
            yield AnalysisResult(result)
            wanted += step
    except _native.UnsupportedFeature:
        rest = slice(wanted, stop, step)
        yield from _ase_frames(path, format, rest, reading, threads)


def _selected(count: int, index: Any) -> range:
    from ase.io.formats import string2index

    selection = string2index(index) if isinstance(index, str) else index
    if isinstance(selection, int):
        position = selection + count if selection < 0 else selection
        if not 0 <= position < count:
            raise IndexError(f"Frame index {selection} is out of range for {count} frames.")
        return range(position, position + 1)
    return range(*selection.indices(count))


def _pdbx_frames(path: str, index: Any, threads: int) -> Iterator[AnalysisResult]:
    for _ in _selected(1, index):
        yield AnalysisResult(_native.analyze_pdbx_file(path, threads))


def analyze_file(
    path: str | os.PathLike,
    format: str | None = None,
    index: Any = ":",
    elements: Sequence | None = None,
    *,
    atom_style: str | None = None,
    threads: int = 1,
) -> Iterator[AnalysisResult]:
    """Analyses the frames of a trajectory file one at a time, yielding one result per frame.

    ``format`` is an ASE format name (None: guessed from the file), ``index`` an ASE index
    (":" every frame, "-1" the last, "::10" every tenth, an int or a slice), ``elements`` the
    elements of LAMMPS atom types 1, 2, ... as symbols or atomic numbers, ``atom_style`` the
    atom style of a LAMMPS data file ("atomic", "charge", "molecular", "full"; None: as the
    file says, else "full"), ``threads`` the threads each frame's analysis may use. PDBx/mmCIF files and
    the formats with a native reader (extended XYZ, XYZ, LAMMPS, VASP, GROMACS) are read by the
    built-in readers, other files through ``ase.io.iread``. A missing file raises
    ``FileNotFoundError`` at once; a file that fails halfway yields the frames before the
    failure, then raises ``OSError`` (``ValueError`` for a frame that cannot be analysed).
    """
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(f"Could not open '{path}'.")
    if os.path.isdir(path):
        raise IsADirectoryError(f"Could not open '{path}': it is a directory.")
    if threads < 1:
        raise ValueError(f"The number of threads must be at least 1, not {threads}.")
    reading = _Reading(_type_elements(elements), atom_style or "")
    if _native.is_pdbx_file(path):
        return _pdbx_frames(path, index, threads)
    native = _native.native_format(path, format or "")
    if native:
        return _native_frames(path, format, native, index, reading, threads)
    return _ase_frames(path, format, index, reading, threads)
