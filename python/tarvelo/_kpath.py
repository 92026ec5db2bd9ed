"""Band-structure k-path input texts for ASE, CASTEP, Quantum ESPRESSO, VASP and SIESTA."""

from __future__ import annotations

import numbers
from typing import Mapping, Sequence, Union

from . import _native

#: A path as segments of (label, (k1, k2, k3)) points, or an ASE path string such as "GXM,GY"
#: whose labels ``special_points`` maps to fractional coordinates.
KPathLike = Union[str, Sequence[Sequence[tuple]]]


def _segments(path: KPathLike, special_points: Mapping | None) -> list:
    if isinstance(path, str):
        from ase.dft.kpoints import parse_path_string

        if special_points is None:
            raise ValueError("A path given as a string needs special_points for its labels.")
        segments = []
        for labels in parse_path_string(path):
            missing = [label for label in labels if label not in special_points]
            if missing:
                raise ValueError(f"The path names {missing}, which special_points does not define.")
            segments.append([(label, tuple(float(x) for x in special_points[label])) for label in labels])
        return segments
    segments = []
    for segment in path:
        points = []
        for point in segment:
            try:
                label, k = point
                k = tuple(float(x) for x in k)
            except (TypeError, ValueError):
                raise ValueError(f"A k-path point must be (label, (k1, k2, k3)), not {point!r}.") from None
            if len(k) != 3:
                raise ValueError(f"A k-path point needs three coordinates, not {len(k)}: {point!r}.")
            points.append((str(label), k))
        segments.append(points)
    return segments


def _points(name: str, value) -> int:
    # A float (nan among them) or a bool is no number of points; the writers refuse negative ones.
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or not -(2**31) <= value < 2**31:
        raise ValueError(f"{name} must be a whole number of points, not {value!r}.")
    return int(value)


def format_kpath_ase(path: KPathLike, npoints: int = 100, special_points: Mapping | None = None) -> str:
    """Write a Python script that builds the path with ASE and saves its k-points.

    The script reads a structure ("structure.extxyz", to be edited), makes the path with its
    ``atoms.cell.bandpath`` and writes the k-points to "kpath.dat".

    Parameters
    ----------
    path : str or sequence of sequences of (str, (float, float, float))
        The path: segments of ``(label, (k1, k2, k3))`` points in fractions of the reciprocal
        lattice vectors, or an ASE path string such as ``"GXM,GY"`` (a comma starts a new
        segment) whose labels ``special_points`` maps to their coordinates.
    npoints : int, default 100
        The k-points of the whole path, as ``bandpath``'s ``npoints``.
    special_points : mapping of str to (float, float, float), optional
        The coordinates of the labels of a path given as a string, as
        ``atoms.cell.bandpath().special_points`` gives them; needed only then.

    Returns
    -------
    str
        The script's text.

    Raises
    ------
    ValueError
        For a path given as a string without ``special_points`` or with a label they lack, a
        point that is not ``(label, (k1, k2, k3))``, a number of points that is negative or not a whole number, a coordinate that is not
        finite, or a label that holds a control character or that ASE would not read back from the path text as
        itself (one capital letter followed by lower-case letters and digits).

    Examples
    --------
    >>> script = tarvelo.format_kpath_ase("GXM", special_points=atoms.cell.bandpath().special_points)
    """
    return _native.format_kpath("ase", _segments(path, special_points), _points("npoints", npoints))


def format_kpath_castep(path: KPathLike, special_points: Mapping | None = None) -> str:
    """Write a CASTEP SPECTRAL_KPOINT_PATH block.

    Segments are separated by "break" lines; a segment of fewer than two points is left out.

    Parameters
    ----------
    path : str or sequence of sequences of (str, (float, float, float))
        The path: segments of ``(label, (k1, k2, k3))`` points in fractions of the reciprocal
        lattice vectors, or an ASE path string such as ``"GXM,GY"`` (a comma starts a new
        segment) whose labels ``special_points`` maps to their coordinates.
    special_points : mapping of str to (float, float, float), optional
        The coordinates of the labels of a path given as a string, as
        ``atoms.cell.bandpath().special_points`` gives them; needed only then.

    Returns
    -------
    str
        The block, from ``%BLOCK SPECTRAL_KPOINT_PATH`` to ``%ENDBLOCK SPECTRAL_KPOINT_PATH``.

    Raises
    ------
    ValueError
        For a path given as a string without ``special_points`` or with a label they lack, a
        point that is not ``(label, (k1, k2, k3))``, a coordinate that is not
        finite, or a label that holds a control character.
    """
    return _native.format_kpath("castep", _segments(path, special_points), 0)


def format_kpath_qe(path: KPathLike, points_per_segment: int = 20, special_points: Mapping | None = None) -> str:
    """Write a Quantum ESPRESSO K_POINTS crystal_b card.

    A segment of fewer than two points is left out; the last point of each segment has weight 1.

    Parameters
    ----------
    path : str or sequence of sequences of (str, (float, float, float))
        The path: segments of ``(label, (k1, k2, k3))`` points in fractions of the reciprocal
        lattice vectors, or an ASE path string such as ``"GXM,GY"`` (a comma starts a new
        segment) whose labels ``special_points`` maps to their coordinates.
    points_per_segment : int, default 20
        The weight of every other point: the k-points from it to the next.
    special_points : mapping of str to (float, float, float), optional
        The coordinates of the labels of a path given as a string, as
        ``atoms.cell.bandpath().special_points`` gives them; needed only then.

    Returns
    -------
    str
        The card.

    Raises
    ------
    ValueError
        For a path given as a string without ``special_points`` or with a label they lack, a
        point that is not ``(label, (k1, k2, k3))``, a number of points that is negative or not a whole number, a coordinate that is not
        finite, or a label that holds a control character.
    """
    return _native.format_kpath("qe", _segments(path, special_points), _points("points_per_segment", points_per_segment))


def format_kpath_vasp(path: KPathLike, points_per_line: int = 20, special_points: Mapping | None = None) -> str:
    """Write a VASP line-mode KPOINTS file.

    Each pair of consecutive points of a segment is one line of the path, a block of two lines;
    a segment of fewer than two points is left out.

    Parameters
    ----------
    path : str or sequence of sequences of (str, (float, float, float))
        The path: segments of ``(label, (k1, k2, k3))`` points in fractions of the reciprocal
        lattice vectors, or an ASE path string such as ``"GXM,GY"`` (a comma starts a new
        segment) whose labels ``special_points`` maps to their coordinates.
    points_per_line : int, default 20
        The k-points along each line.
    special_points : mapping of str to (float, float, float), optional
        The coordinates of the labels of a path given as a string, as
        ``atoms.cell.bandpath().special_points`` gives them; needed only then.

    Returns
    -------
    str
        The file's text.

    Raises
    ------
    ValueError
        For a path given as a string without ``special_points`` or with a label they lack, a
        point that is not ``(label, (k1, k2, k3))``, a number of points that is negative or not a whole number, a coordinate that is not
        finite, or a label that holds a control character.
    """
    return _native.format_kpath("vasp", _segments(path, special_points), _points("points_per_line", points_per_line))


def format_kpath_siesta(path: KPathLike, points_per_line: int = 20, special_points: Mapping | None = None) -> str:
    """Write a SIESTA BandLines block in reciprocal-lattice units.

    A segment of fewer than two points is left out.

    Parameters
    ----------
    path : str or sequence of sequences of (str, (float, float, float))
        The path: segments of ``(label, (k1, k2, k3))`` points in fractions of the reciprocal
        lattice vectors, or an ASE path string such as ``"GXM,GY"`` (a comma starts a new
        segment) whose labels ``special_points`` maps to their coordinates.
    points_per_line : int, default 20
        The k-points from one point of a segment to the next.
    special_points : mapping of str to (float, float, float), optional
        The coordinates of the labels of a path given as a string, as
        ``atoms.cell.bandpath().special_points`` gives them; needed only then.

    Returns
    -------
    str
        The block, from ``%block BandLines`` to ``%endblock BandLines``.

    Raises
    ------
    ValueError
        For a path given as a string without ``special_points`` or with a label they lack, a
        point that is not ``(label, (k1, k2, k3))``, a number of points that is negative or not a whole number, a coordinate that is not
        finite, or a label that holds a control character.
    """
    return _native.format_kpath("siesta", _segments(path, special_points), _points("points_per_line", points_per_line))
