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
    """A Python script that builds the path with ASE and saves its k-points to "kpath.dat"."""
    return _native.format_kpath("ase", _segments(path, special_points), _points("npoints", npoints))


def format_kpath_castep(path: KPathLike, special_points: Mapping | None = None) -> str:
    """A CASTEP SPECTRAL_KPOINT_PATH block."""
    return _native.format_kpath("castep", _segments(path, special_points), 0)


def format_kpath_qe(path: KPathLike, points_per_segment: int = 20, special_points: Mapping | None = None) -> str:
    """A Quantum ESPRESSO K_POINTS crystal_b card."""
    return _native.format_kpath("qe", _segments(path, special_points), _points("points_per_segment", points_per_segment))


def format_kpath_vasp(path: KPathLike, points_per_line: int = 20, special_points: Mapping | None = None) -> str:
    """A VASP line-mode KPOINTS file."""
    return _native.format_kpath("vasp", _segments(path, special_points), _points("points_per_line", points_per_line))


def format_kpath_siesta(path: KPathLike, points_per_line: int = 20, special_points: Mapping | None = None) -> str:
    """A SIESTA BandLines block."""
    return _native.format_kpath("siesta", _segments(path, special_points), _points("points_per_line", points_per_line))
