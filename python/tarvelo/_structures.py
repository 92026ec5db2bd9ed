"""Graphene-oxide models and PDBx/mmCIF files as ase.Atoms."""

from __future__ import annotations

import os
from typing import Mapping, Sequence, Union

import numpy as np

from . import _native

#: Functional group kinds by code, as in the "go_group" array and ``PerAtom.group_kind``.
GROUP_KINDS = ("epoxide", "hydroxyl", "carboxyl", "carbonyl")

PLACEMENT_MODES = ("kind_coverage", "target_ratio", "oxygen_budget")

#: Per-atom labels of a built model.
GRAPHENE_OXIDE_LABELS = ("edge", "go_group", "go_group_id", "go_pair_id")

#: Residue labels of PDBx/mmCIF atoms, kept in ``atoms.arrays``.
PDBX_LABELS = ("chain_id", "residue_name", "residue_seq", "atom_name")

KindValues = Union[Sequence[float], Mapping[str, float]]


def _atoms(arrays: dict):
    from ase import Atoms

    cell = arrays["cell"]
    has_cell = abs(np.linalg.det(cell)) > 1e-9
    return Atoms(
        numbers=arrays["numbers"],
        positions=arrays["positions"],
        cell=cell if has_cell else None,
        pbc=arrays["pbc"] if has_cell else False,
    )


def _kind_values(name: str, values: KindValues) -> list:
    if isinstance(values, Mapping):
        unknown = sorted(set(values) - set(GROUP_KINDS))
        if unknown:
            raise ValueError(
                f"The option '{name}' names unknown group kinds {unknown}; the kinds are {list(GROUP_KINDS)}."
            )
        return [float(values.get(kind, 0.0)) for kind in GROUP_KINDS]
    values = list(values)
    if len(values) != 4:
        raise ValueError(
            f"The option '{name}' needs four values (epoxide, hydroxyl, carboxyl, carbonyl), not {len(values)}."
        )
    return [float(v) for v in values]


def _placement_mode(mode) -> int:
    if isinstance(mode, str):
        if mode not in PLACEMENT_MODES:
            raise ValueError(f"Unknown placement mode '{mode}'; the modes are {list(PLACEMENT_MODES)}.")
        return PLACEMENT_MODES.index(mode)
    if mode not in range(len(PLACEMENT_MODES)):
        raise ValueError(f"Unknown placement mode {mode!r}; the modes are {list(PLACEMENT_MODES)}.")
    return int(mode)


def build_graphene_oxide(
    *,
    nanoflake: bool = False,
    vacuum: float = 10.0,
    rectangular_cell: bool = False,
    repeats_a: int = 1,
    repeats_b: int = 1,
    flake_index: int = 2,
    hydrogenate_edges: bool = False,
    placement_mode: str = "kind_coverage",
    kind_coverage: KindValues = (0.0, 0.0, 0.0, 0.0),
    ratio_weights: KindValues = (0.0, 0.0, 0.0, 0.0),
    target_ratio: float = 2.0,
    basal_oxygen_share: float = 0.5,
    basal_coverage: float = 0.0,
    rim_coverage: float = 0.0,
    rim_carboxyl_share: float = 0.5,
    basal_hydroxyl_share: float = 0.5,
    seed: int = 0,
    both_faces: bool = False,
    hydroxyl_pairs: bool = False,
    remove_blocked_sites: bool = False,
    **unknown_options,
):
    """A graphene-oxide nanoflake or periodic sheet as an ``ase.Atoms``; equal options, equal atoms.

    Substrate: ``nanoflake`` (else a periodic sheet), ``vacuum`` (Å), ``rectangular_cell``,
    ``repeats_a``/``repeats_b`` (sheet), ``flake_index``, ``hydrogenate_edges`` (nanoflake).
    ``placement_mode`` decides how many groups of which kind are placed:
    "kind_coverage" (``kind_coverage`` per kind, 0..1), "target_ratio" (``ratio_weights``,
    ``target_ratio`` C/O, ``basal_oxygen_share``) or "oxygen_budget" (``basal_coverage``,
    ``rim_coverage``, ``rim_carboxyl_share``, ``basal_hydroxyl_share``). Kind-indexed options take
    four values in the order of ``GROUP_KINDS`` or a dict keyed by kind name. ``seed`` seeds
    the random placement; ``both_faces`` and ``hydroxyl_pairs`` shape it, and
    ``remove_blocked_sites`` drops a site from a kind's list once that kind failed there.

    The atoms carry the labels "edge", "go_group" (kind code, -1 = none), "go_group_id" and
    "go_pair_id" in ``atoms.arrays``; ``atoms.info["graphene_oxide_report"]`` holds the build's
    counts and, under "warnings", its shortfalls (sentences; an empty string when none). Unknown
    or ill-typed options raise ``ValueError``.
    """
    if unknown_options:
        names = ", ".join(f"'{name}'" for name in sorted(unknown_options))
        raise ValueError(f"Unknown option {names} for build_graphene_oxide.")
    options = dict(
        nanoflake=nanoflake,
        vacuum=vacuum,
        rectangular_cell=rectangular_cell,
        repeats_a=repeats_a,
        repeats_b=repeats_b,
        flake_index=flake_index,
        hydrogenate_edges=hydrogenate_edges,
        placement_mode=_placement_mode(placement_mode),
        kind_coverage=_kind_values("kind_coverage", kind_coverage),
        ratio_weights=_kind_values("ratio_weights", ratio_weights),
        target_ratio=target_ratio,
        basal_oxygen_share=basal_oxygen_share,
        basal_coverage=basal_coverage,
        rim_coverage=rim_coverage,
        rim_carboxyl_share=rim_carboxyl_share,
        basal_hydroxyl_share=basal_hydroxyl_share,
        seed=seed,
        both_faces=both_faces,
        hydroxyl_pairs=hydroxyl_pairs,
        remove_blocked_sites=remove_blocked_sites,
    )
    built = _native.build_graphene_oxide(options)
    atoms = _atoms(built)
    for name, values in built["arrays"].items():
        atoms.arrays[name] = values.astype(np.int32) if name in GRAPHENE_OXIDE_LABELS else values
    atoms.info["graphene_oxide_report"] = dict(built["report"], warnings=built["warnings"])
    return atoms


def read_pdbx(path: str | os.PathLike):
    """Model 1 of a PDBx/mmCIF coordinate file as an ``ase.Atoms``.

    Residue labels go to ``atoms.arrays`` as "chain_id", "residue_name", "residue_seq" and
    "atom_name"; the cell is set (periodic) when the file gives one. Raises ``OSError``
    (``FileNotFoundError``) when the file cannot be read or holds no usable atom.
    """
    read = _native.read_pdbx(os.fspath(path))
    atoms = _atoms(read)
    labels = read["labels"]
    for name in PDBX_LABELS:
        values = labels[name]
        atoms.arrays[name] = np.asarray(values, dtype=np.int32 if name == "residue_seq" else str)
    return atoms


def write_pdbx(path: str | os.PathLike, atoms) -> None:
    """Writes the atoms as a PDBx/mmCIF entry that ``read_pdbx`` reads back.

    Uses the residue labels of ``atoms.arrays`` when all four are there (see ``read_pdbx``);
    otherwise chain "A", the element symbol as residue and atom name and the serial number as
    sequence number. Raises ``OSError`` when the file cannot be written or a label cannot be
    written as one token, ``ValueError`` for atoms of the wrong shape.
    """
    labels = None
    if all(name in atoms.arrays for name in PDBX_LABELS):
        labels = {name: atoms.arrays[name].tolist() for name in PDBX_LABELS}
    _native.write_pdbx(
        os.fspath(path), atoms.arrays["numbers"], atoms.arrays["positions"], atoms.cell.array, atoms.pbc, labels
    )
