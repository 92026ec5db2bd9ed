#pragma once

// The Python text that opens a file with ASE, run by the analyzer's embedded interpreter and by
// the Python package's own, so that both read a file the same way. It is only text: no Python
// API is reached from here.

namespace tarvelo::core {

/// Runs in a scope that holds `path` (str or bytes), `fmt` (ASE format name, '' = guess),
/// `fallback` (format when ASE guesses none, '' = none), `elements` (atomic numbers of LAMMPS atom
/// types 1, 2, ...), `style` (LAMMPS data atom style, '' = from the file) and `first` (index of
/// the first frame wanted). Leaves `frames`, an iterator of ase.Atoms from frame `first` on,
/// and `fmt`, the format they are read as. The element map is handed to ASE as containers that
/// name a missing type instead of raising a bare KeyError, or, for specorder, quietly taking
/// type 0 from the end of the list.
inline constexpr const char* aseReadScript = R"(
import re
import ase.io
import ase.io.formats

class TypeElements(dict):
    def __missing__(self, atom_type):
        raise ValueError('LAMMPS atom type %d has no element in the element map, which names types 1 to %d.'
                         % (atom_type, len(self)))

class SpecOrder(list):
    def __getitem__(self, index):
        if not 0 <= index < len(self):
            raise ValueError('LAMMPS atom type %d has no element in the element map, which names types 1 to %d.'
                             % (index + 1, len(self)))
        return list.__getitem__(self, index)

def named_atom_style(path):
    # The style the Atoms line names, else the one style whose lines have as many fields as
    # the first atom line: atomic (5 or 8) or full (7 or 10), as the built-in reader tells it.
    with open(path, 'r', errors='replace') as lines:
        in_atoms = False
        for line in lines:
            if in_atoms:
                fields = line.split('#')[0].split()
                if fields:
                    return {5: 'atomic', 8: 'atomic'}.get(len(fields))
                continue
            match = re.match(r'\s*Atoms\s*#\s*(\w+)', line)
            if match:
                return match.group(1)
            in_atoms = re.match(r'\s*Atoms\b', line) is not None
    return None

if not fmt:
    try:
        fmt = ase.io.formats.filetype(path)
    except Exception:
        fmt = ''
    if fmt not in ase.io.formats.ioformats:
        fmt = ''
    fmt = fmt or fallback

kwargs = {}
if fmt == 'lammps-data':
    if elements:
        kwargs['Z_of_type'] = TypeElements(enumerate(elements, 1))
    style = style or named_atom_style(path)
    if style:
        kwargs['style'] = style
elif fmt in ('lammps-dump-text', 'lammps-dump-binary') and elements:
    kwargs['specorder'] = SpecOrder(elements)
io = ase.io.formats.ioformats.get(fmt) if fmt else None
if first and io is not None and io.single:
    # A file of one frame has no frame after it; ASE would refuse the slice.
    frames = iter(())
else:
    frames = ase.io.iread(path, index=slice(first or None, None), format=fmt or None,
                          do_not_split_by_at_sign=True, **kwargs)
)";

}  // namespace tarvelo::core
