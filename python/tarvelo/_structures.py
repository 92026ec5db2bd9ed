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
    """Build a graphene-oxide nanoflake or periodic sheet; equal options give equal atoms.

    Kind-indexed options take four values in the order of ``GROUP_KINDS`` (epoxide, hydroxyl,
    carboxyl, carbonyl) or a dict keyed by kind name, kinds left out being 0.

    Parameters
    ----------
    nanoflake : bool, default False
        A nanoflake of the coronene series; otherwise a periodic sheet.
    vacuum : float, default 10.0
        The vacuum margin in Å (below 1 counts as 1).
    rectangular_cell : bool, default False
        Sheet: the 4-atom orthogonal cell instead of the primitive one.
    repeats_a, repeats_b : int, default 1
        Sheet: repetitions of the cell along a1 and a2, at least 1.
    flake_index : int, default 2
        Nanoflake: the index m of the series (6·m² carbons), clamped to 1..12, from benzene
        (1) and coronene (2) on.
    hydrogenate_edges : bool, default False
        Nanoflake: cap the free edge carbons with hydrogen.
    placement_mode : {"kind_coverage", "target_ratio", "oxygen_budget"}, default "kind_coverage"
        How many groups of which kind are wanted (or its code 0, 1, 2).
    kind_coverage : sequence of 4 floats or dict, default (0, 0, 0, 0)
        "kind_coverage": per kind, a share from 0 to 1: epoxides on that share of half the basal
        carbons, hydroxyls of the basal carbons, carboxyls and carbonyls of the edge carbons.
    ratio_weights : sequence of 4 floats or dict, default (0, 0, 0, 0)
        "target_ratio": the odds of each kind; 0 or less leaves a kind out.
    target_ratio : float, default 2.0
        "target_ratio": the C/O ratio wanted (below 0.05 counts as 0.05).
    basal_oxygen_share : float, default 0.5
        "target_ratio": the share of the oxygens wanted on the basal plane, 0 to 1.
    basal_coverage : float, default 0.0
        "oxygen_budget": basal oxygens per basal carbon, 0 to 0.5.
    rim_coverage : float, default 0.0
        "oxygen_budget": rim groups per edge carbon; 0 or less for none, above 1 counts as 1.
    rim_carboxyl_share : float, default 0.5
        "oxygen_budget": the share of the rim oxygens in carboxyls, 0 to 1.
    basal_hydroxyl_share : float, default 0.5
        "oxygen_budget": the share of the basal oxygens in hydroxyls, 0 to 1.
    seed : int, default 0
        The seed of the random placement, 0 to 2**32 - 1.
    both_faces : bool, default False
        Basal groups may go on either face of the sheet.
    hydroxyl_pairs : bool, default False
        Hydroxyls come as pairs on the two carbons of a basal bond, one on each face.
    remove_blocked_sites : bool, default False
        A site where a kind failed leaves that kind's list for good, so that the coverage asked
        for is reached on large sheets too; the default keeps the placement of earlier versions,
        so that a seed gives the same atoms.
    **unknown_options
        Refused: any other keyword raises ``ValueError``.

    Returns
    -------
    ase.Atoms
        The model. ``atoms.arrays`` holds the labels "edge", "go_group" (kind code, -1 = none),
        "go_group_id" and "go_pair_id" (-1 = none); ``atoms.info["graphene_oxide_report"]``
        holds the build's counts and, under "warnings", its shortfalls (sentences; an empty
        string when none).

    Raises
    ------
    ValueError
        For an unknown option or placement mode, an option of the wrong type, a share or
        coverage outside its range, a vacuum that is negative or not a number, fewer than one
        repeat, a ratio or weight that is not a number, and a sheet too large for memory.
    TypeError
        For kind values that are not numbers.

    Examples
    --------
    >>> atoms = tarvelo.build_graphene_oxide(repeats_a=4, repeats_b=4, kind_coverage={"epoxide": 0.2})
    >>> atoms.info["graphene_oxide_report"]["placed"]
    [3, 0, 0, 0]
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
    """Read model 1 of a PDBx/mmCIF coordinate file.

    The atoms are those of the ``_atom_site`` loop whose alternate location is null or "A"; an
    element the file does not name (``type_symbol`` "?", "X", ...) is element 0 (X).

    Parameters
    ----------
    path : str or os.PathLike
        The file, compressed or not.

    Returns
    -------
    ase.Atoms
        The atoms, with their residue labels in ``atoms.arrays`` as "chain_id",
        "residue_name", "residue_seq" and "atom_name"; the cell is set (periodic) when the
        file gives one.

    Raises
    ------
    FileNotFoundError
        When the file does not exist.
    OSError
        When it cannot be read, ends inside an atom row, has a coordinate that is not a number
        or holds no usable atom.
    """
    read = _native.read_pdbx(os.fspath(path))
    atoms = _atoms(read)
    labels = read["labels"]
    for name in PDBX_LABELS:
        values = labels[name]
        atoms.arrays[name] = np.asarray(values, dtype=np.int32 if name == "residue_seq" else str)
    return atoms


def write_pdbx(path: str | os.PathLike, atoms) -> None:
    """Write the atoms as a PDBx/mmCIF entry that ``read_pdbx`` reads back.

    The residue labels of ``atoms.arrays`` are used when all four are there (see ``read_pdbx``);
    otherwise chain "A", the element symbol as residue and atom name and the serial number as
    sequence number. The cell is written when it has a volume.

    Parameters
    ----------
    path : str or os.PathLike
        The file to write.
    atoms : ase.Atoms
        The atoms.

    Raises
    ------
    OSError
        When the file cannot be written, or a label cannot be written as one CIF token (a null
        mark, a control character, bytes that are not UTF-8); the file is then not touched.
    ValueError
        For arrays of the wrong shape, periodic atoms whose cell spans no volume, and labels
        that are not one per atom.
    """
    labels = None
    if all(name in atoms.arrays for name in PDBX_LABELS):
        labels = {name: atoms.arrays[name].tolist() for name in PDBX_LABELS}
    _native.write_pdbx(
        os.fspath(path), atoms.arrays["numbers"], atoms.arrays["positions"], atoms.cell.array, atoms.pbc, labels
    )
