#!/usr/bin/env python3
"""Archives as other tools write them, and the trees extracted from them, byte for byte.

  foreign_archives.py make FOLDER   writes the archives into FOLDER
  foreign_archives.py tree FOLDER   prints every entry below FOLDER, one line each: the path's
                                    bytes, the type and permission bits, the modification time
                                    of a file in nanoseconds, and the contents of a file

Paths are printed as Python byte literals, so that a name is compared as the bytes on disk."""

import io
import lzma
import os
import struct
import subprocess
import sys
import tarfile
import zipfile
import zlib

SUB_SECOND_TIME = 1600000000.1234567  # 2020-09-13, a time that 100 ns steps hold exactly


class RawNameInfo(zipfile.ZipInfo):
    """A zip entry whose name goes into the archive as the bytes given (latin-1 carries them),
    without the flag that marks a name as UTF-8."""

    def _encodeFilenameFlags(self):
        return self.filename.encode('latin-1'), self.flag_bits & ~0x800


def raw_entry(name_bytes, system):
    info = RawNameInfo(name_bytes.decode('latin-1'), date_time=(2020, 1, 2, 3, 4, 6))
    info.create_system = system
    return info


def make_legacy_names(out):
    """Names in cp866 and cp932, as old tools wrote them. The second byte of cp932's "表" and
    "ソ" is 0x5C, a backslash: no separator."""
    names = ['Привет.txt'.encode('cp866'), 'папка/файл.txt'.encode('cp866'),
             '表.txt'.encode('cp932'), 'ソ/予定.txt'.encode('cp932')]
    with zipfile.ZipFile(os.path.join(out, 'legacy.zip'), 'w') as archive:
        for number, name in enumerate(names):
            archive.writestr(raw_entry(name, 0), b'entry %d\n' % number)


def make_read_only_zip(out):
    """Entries of a system without Unix modes: one read-only, one not."""
    with zipfile.ZipFile(os.path.join(out, 'readonly.zip'), 'w') as archive:
        for name, attributes in ((b'locked.txt', 0x21), (b'open.txt', 0x20)):
            info = raw_entry(name, 0)
            info.external_attr = attributes
            archive.writestr(info, name)


def patch_7z_attributes(path, old, new):
    """Replaces one entry's attributes in a 7z archive with an uncompressed header and
    mends the header's checksums."""
    data = bytearray(open(path, 'rb').read())
    header_offset, header_size = struct.unpack_from('<QQ', data, 12)
    start = 32 + header_offset
    header = data[start:start + header_size]
    old_bytes, new_bytes = struct.pack('<I', old), struct.pack('<I', new)
    if header.count(old_bytes) != 1:
        raise SystemExit('attributes not found once in the header of ' + path)
    header = header.replace(old_bytes, new_bytes)
    data[start:start + header_size] = header
    struct.pack_into('<I', data, 28, zlib.crc32(header))
    struct.pack_into('<I', data, 8, zlib.crc32(bytes(data[12:32])))
    open(path, 'wb').write(data)


def make_7z(out):
    """A file whose time has a fraction of a second, and a read-only file that carries the
    attributes a Windows system gives it (read-only, archive) and no Unix mode."""
    source = os.path.join(out, '7z-source')
    os.makedirs(source)
    for name in ('fraction.txt', 'locked.txt'):
        with open(os.path.join(source, name), 'w') as f:
            f.write(name)
        os.utime(os.path.join(source, name), ns=(1600000000123456700, 1600000000123456700))
    os.chmod(os.path.join(source, 'locked.txt'), 0o444)
    archive = os.path.join(out, 'times.7z')
    subprocess.run(['7z', 'a', '-mhc=off', '-mx=0', archive, 'fraction.txt', 'locked.txt'], cwd=source,
                   check=True, stdout=subprocess.DEVNULL)
    unix_read_only = 0x8000 | (0o100444 << 16) | 0x21
    patch_7z_attributes(archive, unix_read_only, 0x21)


def make_pax(out):
    with tarfile.open(os.path.join(out, 'fraction.tar'), 'w', format=tarfile.PAX_FORMAT) as archive:
        info = tarfile.TarInfo('fraction.txt')
        info.size = 8
        info.mtime = SUB_SECOND_TIME
        archive.addfile(info, io.BytesIO(b'fraction'))


def make_damaged(out):
    """A 7z and an xz cut short, and a zip whose second entry has no name."""
    whole = open(os.path.join(out, 'times.7z'), 'rb').read()
    open(os.path.join(out, 'cut.7z'), 'wb').write(whole[:len(whole) - 40])
    whole = lzma.compress(bytes(range(256)) * 400)
    open(os.path.join(out, 'cut.txt.xz'), 'wb').write(whole[:len(whole) // 2])
    with zipfile.ZipFile(os.path.join(out, 'unnamed.zip'), 'w') as archive:
        archive.writestr('named.txt', b'named')
        archive.writestr(zipfile.ZipInfo(''), b'no name')


def make(out):
    make_legacy_names(out)
    make_read_only_zip(out)
    make_7z(out)
    make_pax(out)
    make_damaged(out)


def tree(root):
    root = os.fsencode(root)
    lines = []
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            line = '%r %o' % (os.path.relpath(path, root), status.st_mode)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, 'rb') as f:
                    line += ' %d %r' % (status.st_mtime_ns, f.read())
            lines.append(line)
    print('\n'.join(sorted(lines)))


if __name__ == '__main__':
    {"make": make, "tree": tree}[sys.argv[1]](os.path.abspath(sys.argv[2]))
