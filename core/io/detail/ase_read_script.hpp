#pragma once

// The Python text that opens a file with ASE, run by the analyzer's embedded interpreter and by
// the Python package's own, so that both read a file the same way. It is only text: no Python
// API is reached from here.

namespace tarvelo::core::detail {

/// Runs in a scope that holds `path` (str or bytes), `fmt` (ASE format name, '' = guess),
/// `fallback` (format when ASE guesses none, '' = none), `elements` (atomic numbers of LAMMPS atom
/// types 1, 2, ...), `style` (LAMMPS data atom style, '' = from the file) and `first` (index of
/// the first frame wanted). Leaves `frames`, an iterator of ase.Atoms from frame `first` on,
/// `fmt`, the format they are read as, and `notes`, a list that takes the reader's note (a data
/// file's elements taken from its masses, as the built-in reader takes them) once a frame says so. The element map is handed to ASE as containers that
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

def zstd_opener(path):
    # ASE decompresses gzip, bzip2 and xz by the name's extension, not zstd: such a file is
    # handed to it as its decompressed stream, named as the file less its extension.
    import os
    try:
        if not os.path.isfile(path):
            return None
        with open(path, 'rb') as start:
            if start.read(4) != b'\x28\xb5\x2f\xfd':
                return None
    except OSError:
        return None
    import io
    try:
        import zstandard
    except ImportError:
        raise ImportError("'%s' is zstd-compressed and read through ASE, which needs the Python package "
                          'zstandard (python3-zstandard); decompress it first, or install that.'
                          % os.fsdecode(path)) from None
    name = re.sub(r'\.(zst|zstd)$', '', os.fsdecode(path), flags=re.IGNORECASE)

    class Rewinding(io.RawIOBase):
        # Every frame of the file in one stream, which seeks back by decompressing again from the
        # start, as Python's gzip does: ASE's readers look ahead and come back.
        def __init__(self):
            super().__init__()
            self.name = name
            self._stream = None
            self._start()

        def _start(self):
            if self._stream is not None:
                self._stream.close()
            self._stream = zstandard.ZstdDecompressor().stream_reader(open(path, 'rb'), read_across_frames=True,
                                                                      closefd=True)
            self._at = 0

        def readable(self):
            return True

        def seekable(self):
            return True

        def readinto(self, buffer):
            data = self._stream.read(len(buffer))
            buffer[:len(data)] = data
            self._at += len(data)
            return len(data)

        def tell(self):
            return self._at

        def seek(self, offset, whence=io.SEEK_SET):
            if whence == io.SEEK_CUR:
                offset += self._at
            elif whence != io.SEEK_SET:
                raise io.UnsupportedOperation('a zstd stream is not sought from its end')
            if offset < self._at:
                self._start()
            while self._at < offset:
                data = self._stream.read(min(offset - self._at, 1 << 20))
                if not data:
                    break
                self._at += len(data)
            return self._at

        def close(self):
            if self._stream is not None:
                self._stream.close()
                self._stream = None
            super().close()

    def opener(binary):
        stream = io.BufferedReader(Rewinding(), 1 << 16)
        return stream if binary else io.TextIOWrapper(stream)
    opener.name = name
    return opener

zstd = zstd_opener(path)

if not fmt:
    try:
        fmt = ase.io.formats.filetype(zstd(True) if zstd else path)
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
notes = []

def with_mass_elements(frames):
    # Without an element map a data file's types take the elements whose standard atomic weights
    # (H to Bi but Tc and Pm, and Th, Pa, U) their masses are, within 0.01 u, when every type in
    # use has one; as the built-in reader does, and said in the same words (detail::elementsFromMassesNote).
    import os
    import numpy as np
    from ase.data import atomic_masses, chemical_symbols
    standard = [z for z in range(1, 93) if (z <= 83 and z not in (43, 61)) or z >= 90]
    for atoms in frames:
        if 'masses' in atoms.arrays and 'type' in atoms.arrays:
            types = atoms.arrays['type']
            by_type = {}
            for t in sorted(set(types.tolist())):
                mass = atoms.arrays['masses'][np.argmax(types == t)]
                found = [z for z in standard if abs(atomic_masses[z] - mass) <= 0.01]
                if not found:
                    by_type = None
                    break
                by_type[t] = found[0]
            if by_type:
                atoms.numbers = [by_type[t] for t in types.tolist()]
                if not notes:
                    named = ','.join('%d=%s' % (t, chemical_symbols[z]) for t, z in by_type.items())
                    notes.append("the elements of the LAMMPS atom types of '%s' are taken from their masses: %s"
                                 % (os.fsdecode(path), named))
        yield atoms

io = ase.io.formats.ioformats.get(fmt) if fmt else None
source = path
if zstd:
    if io is None:
        raise ValueError("ASE does not tell the format of the zstd-compressed '%s'; name it." % zstd.name)
    if not io.acceptsfd:
        raise ValueError("ASE reads '%s' files only by their name, so the zstd-compressed '%s' cannot be handed to "
                         'it; decompress it first.' % (fmt, zstd.name))
    source = zstd(io.isbinary)
if first and io is not None and io.single:
    # A file of one frame has no frame after it; ASE would refuse the slice.
    frames = iter(())
else:
    frames = ase.io.iread(source, index=slice(first or None, None), format=fmt or None,
                          do_not_split_by_at_sign=True, **kwargs)
if fmt == 'lammps-data' and not elements:
    frames = with_mass_elements(frames)
)";

}  // namespace tarvelo::core::detail
