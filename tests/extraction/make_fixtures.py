#!/usr/bin/env python3
"""Builds the archives of the extraction tests in the folder given.

src/ is a small tree with nested folders, an empty folder, an empty file, names with blanks
and non-ASCII letters and fixed modification times; every archive format is made of it with
the reference tools. The hostile archives are written with tarfile, zipfile and gzip, the RAR
archive byte by byte (no RAR creator is installed)."""

import gzip
import io
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile
import zlib

OUT = os.path.abspath(sys.argv[1])
SRC = os.path.join(OUT, 'src')
BASE_TIME = 1400000000  # 2014-05-13


def run(*args, cwd=OUT):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_source():
    files = {
        'a.txt': b'alpha\n' * 50,
        'zero.txt': b'',
        'name with spaces.txt': b'blanks\n',
        '\u00fcn\u00ef.txt': b'unicode\n',
        'docs/b.txt': b'bravo\n' * 300,
        'docs/.hidden': b'hidden\n',
        'docs/deep/c.bin': os.urandom(150000) + b'\0' * 50000,
    }
    for i, (name, data) in enumerate(sorted(files.items())):
        path = os.path.join(SRC, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        os.utime(path, (BASE_TIME + i * 3600, BASE_TIME + i * 3600))
    os.makedirs(os.path.join(SRC, 'empty'))
    for i, folder in enumerate(['docs/deep', 'docs', 'empty']):
        t = BASE_TIME - (i + 1) * 86400
        os.utime(os.path.join(SRC, folder), (t, t))


def top_names():
    return sorted(os.listdir(SRC))


def make_standard():
    names = top_names()
    run('7z', 'a', '-t7z', os.path.join(OUT, 't.7z'), *names, cwd=SRC)
    run('zip', '-r', '-q', os.path.join(OUT, 't.zip'), *names, cwd=SRC)
    run('tar', 'cf', os.path.join(OUT, 't.tar'), *names, cwd=SRC)
    run('7z', 'a', '-twim', os.path.join(OUT, 't.wim'), *names, cwd=SRC)
    run('7z', 'a', '-t7z', '-v64k', os.path.join(OUT, 'split.7z'), *names, cwd=SRC)
    for tool, ext in (('gzip', 'gz'), ('bzip2', 'bz2'), ('xz', 'xz')):
        subprocess.run([tool, '-c', os.path.join(SRC, 'a.txt')], check=True,
                       stdout=open(os.path.join(OUT, 'a.txt.' + ext), 'wb'))
        subprocess.run([tool, '-c', os.path.join(OUT, 't.tar')], check=True,
                       stdout=open(os.path.join(OUT, 't.tar.' + ext), 'wb'))
    # gzip keeps the name and time of what it packed only when it packs a file by name.
    shutil.copy2(os.path.join(SRC, 'a.txt'), os.path.join(OUT, 'one.txt'))
    run('gzip', '-k', 'one.txt')
    os.remove(os.path.join(OUT, 'one.txt'))


def make_two_stage():
    shutil.copy(os.path.join(OUT, 't.tar.gz'), os.path.join(OUT, 'UP.TAR.GZ'))
    # Padded to a whole block with zeros, as written to some media; gzip reads it as it is.
    with open(os.path.join(OUT, 'padded.tar.gz'), 'wb') as f:
        f.write(open(os.path.join(OUT, 't.tar.gz'), 'rb').read() + b'\0' * 1000)
    for ext in ('gz', 'xz'):
        run('split', '-b', '40000', '-d', '-a', '3', '--numeric-suffixes=1',
            't.tar.' + ext, 'split.tar.%s.' % ext)


def tar_entry(t, name, data=b'', kind=tarfile.REGTYPE, link=''):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    info.mtime = BASE_TIME
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    t.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)


def make_hostile():
    outside = os.path.join(OUT, 'hostile', 'outside')
    with tarfile.open(os.path.join(OUT, 'hostile.tar'), 'w', format=tarfile.GNU_FORMAT) as t:
        tar_entry(t, 'a', kind=tarfile.SYMTYPE, link=outside)
        tar_entry(t, 'a/x', b'through the link')
        tar_entry(t, 'rel', kind=tarfile.SYMTYPE, link='../outside')
        tar_entry(t, 'rel/y', b'through the relative link')
        tar_entry(t, '../up.txt', b'up')
        tar_entry(t, 'd/../../x2', b'x2')
        tar_entry(t, '/abs.txt', b'absolute')
        tar_entry(t, 'ok.txt', b'ok')
    with zipfile.ZipFile(os.path.join(OUT, 'hostile.zip'), 'w') as z:
        z.writestr('../zup.txt', 'up')
        z.writestr('a/../../zx.txt', 'x')
        z.writestr('/zabs.txt', 'absolute')
        z.writestr('ok/z.txt', 'ok')
    # A gzip header names the inner tar "../../evil.tar"; the tar itself is harmless.
    with open(os.path.join(OUT, 'named.tar.gz'), 'wb') as raw:
        with gzip.GzipFile(filename='../../evil.tar', mode='wb', fileobj=raw, mtime=BASE_TIME) as g:
            g.write(open(os.path.join(OUT, 't.tar'), 'rb').read())
    # Written into a target that already holds a link "pre" to the outside.
    with zipfile.ZipFile(os.path.join(OUT, 'planted.zip'), 'w') as z:
        z.writestr('pre/x.txt', 'through the user\'s link')
        z.writestr('fine.txt', 'fine')


def make_links():
    # b and sub/c are further names of a, as tar stores them: no data, the name of a.
    folder = os.path.join(OUT, 'links-src')
    os.makedirs(os.path.join(folder, 'sub'))
    with open(os.path.join(folder, 'a'), 'wb') as f:
        f.write(b'one file, three names\n' * 20)
    os.link(os.path.join(folder, 'a'), os.path.join(folder, 'b'))
    os.link(os.path.join(folder, 'a'), os.path.join(folder, 'sub', 'c'))
    run('tar', 'cf', os.path.join(OUT, 'links.tar'), 'a', 'b', 'sub', cwd=folder)
    subprocess.run(['gzip', '-c', os.path.join(OUT, 'links.tar')], check=True,
                   stdout=open(os.path.join(OUT, 'links.tar.gz'), 'wb'))
    shutil.rmtree(folder)
    # Two files of one name in different folders, and a further name of the first.
    with tarfile.open(os.path.join(OUT, 'links-same-name.tar'), 'w', format=tarfile.GNU_FORMAT) as t:
        tar_entry(t, 'd1/x', b'first')
        tar_entry(t, 'd2/x', b'second')
        tar_entry(t, 'l', kind=tarfile.LNKTYPE, link='d1/x')
    # Links to a file outside the target folder, by a relative and by an absolute name.
    outside = os.path.join(OUT, 'hostile', 'outside')
    with tarfile.open(os.path.join(OUT, 'hostile-links.tar'), 'w', format=tarfile.GNU_FORMAT) as t:
        tar_entry(t, 'ok.txt', b'ok')
        tar_entry(t, 'up', kind=tarfile.LNKTYPE, link='../outside/secret')
        tar_entry(t, 'abs', kind=tarfile.LNKTYPE, link=outside + '/secret')


def make_modes():
    # A script, a private file, a set-user-ID file, a sticky folder and a read-only folder with a
    # read-only file in it, in the formats that keep Unix modes.
    folder = os.path.join(OUT, 'modes-src')
    files = {'run.sh': (b'#!/bin/sh\necho ran\n', 0o755), 'private.txt': (b'p', 0o600),
             'setuid': (b's', 0o4755), 'locked/inside.txt': (b'inside', 0o444)}
    for name, (data, mode) in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        os.chmod(path, mode)
    os.makedirs(os.path.join(folder, 'sticky'))
    for name, mode in (('sticky', 0o1777), ('locked', 0o555)):
        os.chmod(os.path.join(folder, name), mode)
    names = sorted(os.listdir(folder))
    run('tar', 'cf', os.path.join(OUT, 'modes.tar'), *names, cwd=folder)
    run('zip', '-r', '-q', os.path.join(OUT, 'modes.zip'), *names, cwd=folder)
    run('7z', 'a', '-t7z', os.path.join(OUT, 'modes.7z'), *names, cwd=folder)
    os.chmod(os.path.join(folder, 'locked'), 0o755)
    shutil.rmtree(folder)


def rar_block(kind, flags, body):
    head = struct.pack('<BHH', kind, flags, 7 + len(body)) + body
    return struct.pack('<H', zlib.crc32(head) & 0xFFFF) + head


def rar_file(name, data, method=0x30, packed=None, folder=False):
    packed = data if packed is None else packed
    raw = name.encode()
    dos_time = (34 << 25) | (5 << 21) | (13 << 16) | (16 << 11) | (53 << 5) | 10  # 2014-05-13 16:53:20
    unix_mode = 0o40755 if folder else 0o100644
    body = struct.pack('<IIBIIBBHI', len(packed), len(data), 3, zlib.crc32(data), dos_time, 20, method,
                       len(raw), unix_mode << 16 | (0x10 if folder else 0x20)) + raw
    return rar_block(0x74, 0x8000 | (0xE0 if folder else 0), body) + packed


def make_rar():
    start = b'Rar!\x1a\x07\x00' + rar_block(0x73, 0, b'\0' * 6)
    end = rar_block(0x7B, 0x4000, b'')
    stored = rar_file('dir', b'', folder=True) + rar_file('dir/stored.txt', b'stored in a rar\n')
    with open(os.path.join(OUT, 'stored.rar'), 'wb') as f:
        f.write(start + stored + end)
    packed = rar_file('packed.txt', b'packed\n' * 20, method=0x33, packed=b'\x55' * 24)
    with open(os.path.join(OUT, 'packed.rar'), 'wb') as f:
        f.write(start + stored + packed + end)


def flip_last_data_byte(path, name):
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
    with open(path, 'r+b') as f:
        f.seek(info.header_offset + 26)
        name_len, extra_len = struct.unpack('<HH', f.read(4))
        f.seek(info.header_offset + 30 + name_len + extra_len + info.compress_size - 1)
        byte = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([byte[0] ^ 0xFF]))


def set_zip_method(path, name, method):
    with zipfile.ZipFile(path) as z:
        info = z.getinfo(name)
        central = z.start_dir
    data = bytearray(open(path, 'rb').read())
    struct.pack_into('<H', data, info.header_offset + 8, method)
    pos = data.index(b'PK\x01\x02' , central)
    while pos >= 0:
        name_len = struct.unpack_from('<H', data, pos + 28)[0]
        if data[pos + 46:pos + 46 + name_len] == name.encode():
            struct.pack_into('<H', data, pos + 10, method)
        pos = data.find(b'PK\x01\x02', pos + 46)
    open(path, 'wb').write(bytes(data))


def make_failures():
    for name in ('crc.zip', 'method.zip'):
        with zipfile.ZipFile(os.path.join(OUT, name), 'w', zipfile.ZIP_STORED) as z:
            z.writestr('good.txt', 'good\n')
            z.writestr('bad.txt', 'bad data that does not check out\n' * 10)
    flip_last_data_byte(os.path.join(OUT, 'crc.zip'), 'bad.txt')
    set_zip_method(os.path.join(OUT, 'method.zip'), 'bad.txt', 19)
    run('7z', 'a', '-t7z', '-mx0', '-psecret', os.path.join(OUT, 'stored-secret.7z'), 'a.txt', 'docs', cwd=SRC)
    run('7z', 'a', '-t7z', '-psecret', '-mhe=on', os.path.join(OUT, 'secret.7z'), 'a.txt', 'docs', cwd=SRC)
    run('7z', 'a', '-t7z', '-psecret', os.path.join(OUT, 'packed-secret.7z'), 'a.txt', 'docs', cwd=SRC)


def make_roots():
    # Every item lies in "top"; extracted into a folder named "top" the root is not repeated.
    root = os.path.join(OUT, 'roots')
    os.makedirs(os.path.join(root, 'top', 'inner'))
    open(os.path.join(root, 'top', 'inner', 'f.txt'), 'w').write('f')
    open(os.path.join(root, 'top', 'g:h.txt'), 'w').write('colon')
    run('7z', 'a', '-t7z', os.path.join(OUT, 'top.7z'), 'top', cwd=root)
    run('tar', 'cf', os.path.join(OUT, 'dot.tar'), '.', cwd=os.path.join(root, 'top'))
    os.rename(os.path.join(root, 'top'), os.path.join(root, 'topper'))
    run('7z', 'a', '-t7z', os.path.join(OUT, 'topper.7z'), 'topper', cwd=root)
    shutil.rmtree(root)


def make_conflicts():
    folder = os.path.join(OUT, 'conflict-src')
    os.makedirs(folder)
    for name, data in (('a.txt', b'new a'), ('b.txt', b'new b'), ('e.txt', b'')):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
        os.utime(os.path.join(folder, name), (BASE_TIME, BASE_TIME))
    run('zip', '-q', os.path.join(OUT, 'conflict.zip'), 'a.txt', 'b.txt', 'e.txt', cwd=folder)
    shutil.rmtree(folder)


def make_one_name():
    # Two entries that extract to one name (":" is written as "_"), at the top and in a folder;
    # in the "empty" ones the first of the two holds no bytes.
    for prefix in ('', 'dir/'):
        for first in (b'colon', b''):
            stem = 'one' + ('-dir' if prefix else '') + ('-empty' if not first else '')
            entries = ((prefix + 'a:b.txt', first), (prefix + 'a_b.txt', b'underscore'))
            with zipfile.ZipFile(os.path.join(OUT, stem + '.zip'), 'w') as z:
                for name, data in entries:
                    z.writestr(name, data)
            with tarfile.open(os.path.join(OUT, stem + '.tar'), 'w') as t:
                for name, data in entries:
                    info = tarfile.TarInfo(name)
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
            stage = os.path.join(OUT, 'one-stage')
            for name, data in entries:
                os.makedirs(os.path.dirname(os.path.join(stage, name)), exist_ok=True)
                with open(os.path.join(stage, name), 'wb') as f:
                    f.write(data)
            for kind in ('7z', 'wim'):
                run('7z', 'a', '-bd', '-t' + kind, os.path.join(OUT, stem + '.' + kind),
                    *[name for name, _ in entries], cwd=stage)
            shutil.rmtree(stage)


if __name__ == '__main__':
    os.makedirs(SRC)
    make_source()
    make_standard()
    make_two_stage()
    make_hostile()
    make_links()
    make_modes()
    make_rar()
    make_failures()
    make_roots()
    make_conflicts()
    make_one_name()
