#!/usr/bin/env python3
"""Independent reader and writer of .qz archives, used by the tests as a reference.

    qzref.py write LAYOUT.json OUT        build an archive (or a volume set) from a JSON description
    qzref.py read ARCHIVE [PASSWORD]    print the archive's directory and entry data as JSON

LAYOUT keys: "password" (text), "volume" (bytes per volume, 0 none), "entries" (list), "trailing"
(hex bytes appended after the end record), "end" (dict of end-record fields to override:
disk, cd_disk, count_disk, count_total, cd_size, cd_offset).
Entry keys: "name", "data" (text), "hex" (hex bytes), "random" (byte count, seeded by "seed"),
"text" (byte count of word-like text, seeded by "seed"),
"method" (0 or 8, default 8), "level" (Deflate level), "time" ([Y, M, D, h, m, s] local),
"pwflag" (override), "flags", "extattr", "local_sig", "name_len" (central override),
"comment_len" (central override), "unterminated" (store the name without the zero code point),
"csize" (central compressed-size override), "usize" (uncompressed-size override), "comp_hex"
(the compressed bytes themselves), "truncate" (cut the compressed bytes to this length), "disk",
"extra_hex" (extra bytes of the central record), "local_extra_hex" (extra bytes of the local
header, between its name and the data).
"""
import base64
import json
import os
import random
import struct
import sys
import zlib

LOCAL_SIG = 0xAAD34B50
CENTRAL_SIG = 0x02014AAA
END_SIG = 0x06054AAA
LOCAL_LEN = 38
CENTRAL_LEN = 58
END_LEN = 26


def key_bytes(password):
    units = password.encode('utf-16-le')
    units = [units[i] | (units[i + 1] << 8) for i in range(0, len(units), 2)]
    n = len(units)
    out = bytearray()
    for u in units:
        k = (u + n) % 65536
        out.append(k if k <= 255 else 0)
    return bytes(out)


def scramble(data, offset, key):
    if not key or not data:
        return data
    n = len(key)
    start = offset % n
    reps = (start + len(data)) // n + 2
    stream = (key * reps)[start:start + len(data)]
    a = int.from_bytes(data, 'little') ^ int.from_bytes(stream, 'little')
    return a.to_bytes(len(data), 'little')


def dos_fields(t):
    y, mo, d, h, mi, s = t
    return h * 2048 + mi * 32 + s // 2, (y - 1980) * 512 + mo * 32 + d


def entry_data(e):
    if 'hex' in e:
        return bytes.fromhex(e['hex'])
    if 'random' in e:
        return random.Random(e.get('seed', 1)).randbytes(e['random'])
    if 'text' in e:
        rng = random.Random(e.get('seed', 1))
        words = ['archive', 'volume', 'entry', 'data', 'the', 'of', 'and', 'folder', 'name', 'size',
                 'time', 'deflate', 'stream', 'block', 'offset', 'reader', 'writer', '2026', '\n']
        text = ' '.join(rng.choices(words, k=e['text'] // 5 + 1)).encode()
        return text[:e['text']]
    return e.get('data', '').encode('utf-8')


def write_archive(layout, out):
    password = layout.get('password', '')
    key = key_bytes(password)
    buf = bytearray()
    central = bytearray()
    for e in layout.get('entries', []):
        name = e['name']
        raw_name = name.encode('utf-32-le') + (b'' if e.get('unterminated') else b'\0\0\0\0')
        data = entry_data(e)
        method = e.get('method', 8)
        if method == 8:
            c = zlib.compressobj(e.get('level', 6), zlib.DEFLATED, -15)
            comp = c.compress(data) + c.flush()
        else:
            comp = data
        if 'comp_hex' in e:
            comp = bytes.fromhex(e['comp_hex'])
        if 'truncate' in e:
            comp = comp[:e['truncate']]
        usize = e.get('usize', len(data))
        offset = len(buf)
        local_extra = bytes.fromhex(e.get('local_extra_hex', ''))
        data_offset = offset + LOCAL_LEN + len(raw_name) + len(local_extra)
        pwflag = e.get('pwflag', 1 if password else 0)
        if method == 8 and pwflag:
            comp = scramble(comp, data_offset, key)
        flags = e.get('flags', 0)
        extra = bytes.fromhex(e.get('extra_hex', ''))
        tm, dt = dos_fields(e.get('time', [2020, 5, 17, 13, 45, 30]))
        crc = zlib.crc32(data) & 0xFFFFFFFF
        buf += struct.pack('<IHHHHHIQQHH', e.get('local_sig', LOCAL_SIG), pwflag, 0, method, tm, dt,
                           crc, len(comp), usize, len(raw_name), len(local_extra))
        buf += raw_name + local_extra + comp
        central += struct.pack('<IHHHHHHIQQHHHHHIQ', CENTRAL_SIG, 0x035B, pwflag, flags, method, tm, dt,
                               crc, e.get('csize', len(comp)), usize,
                               e.get('name_len', len(raw_name)), len(extra), e.get('comment_len', 0),
                               e.get('disk', 0), 0, e.get('extattr', 0x81A40000), offset)
        central += raw_name + extra
    count = len(layout.get('entries', []))
    end = dict(disk=0, cd_disk=0, count_disk=count, count_total=count,
               cd_size=len(central) if count else 0, cd_offset=len(buf) if count else 0)
    end.update(layout.get('end', {}))
    buf += central
    buf += struct.pack('<IHHHHIQH', END_SIG, end['disk'], end['cd_disk'], end['count_disk'],
                       end['count_total'], end['cd_size'], end['cd_offset'], 0)
    buf += bytes.fromhex(layout.get('trailing', ''))
    volume = layout.get('volume', 0)
    if not volume:
        with open(out, 'wb') as f:
            f.write(buf)
        return
    for i in range(0, max(len(buf), 1), volume):
        with open('%s.%03d' % (out, i // volume + 1), 'wb') as f:
            f.write(buf[i:i + volume])


class Logical:
    """The archive as one byte stream: a single file, or the volume set when the path ends in .001."""

    def __init__(self, path):
        if path.endswith('.001'):
            base = path[:-4]
            self.files = []
            n = 1
            while n <= 999 and os.path.isfile('%s.%03d' % (base, n)):
                self.files.append('%s.%03d' % (base, n))
                n += 1
        else:
            self.files = [path]
        self.sizes = [os.path.getsize(f) for f in self.files]
        self.size = sum(self.sizes)
        self.volume = self.sizes[0] if path.endswith('.001') else 0

    def read(self, offset, count):
        out = bytearray()
        pos = 0
        for f, s in zip(self.files, self.sizes):
            lo, hi = max(offset, pos), min(offset + count, pos + s)
            if lo < hi:
                with open(f, 'rb') as h:
                    h.seek(lo - pos)
                    out += h.read(hi - lo)
            pos += s
        return bytes(out)


class Bad(Exception):
    pass


def read_archive(path, password=''):
    arc = Logical(path)
    size = arc.size
    if size < END_LEN:
        raise Bad('too small')
    (sig, disk, cd_disk, count_disk, count_total, cd_size, cd_offset,
     _comment) = struct.unpack('<IHHHHIQH', arc.read(size - END_LEN, END_LEN))
    if sig != END_SIG:
        raise Bad('no end record')
    if count_disk != count_total or (disk, cd_disk) not in ((0, 0), (1, 1)):
        raise Bad('multi-disk')
    if cd_size < CENTRAL_LEN * count_total or cd_offset + cd_size > size:
        raise Bad('directory out of range')
    cd = arc.read(cd_offset, cd_size)
    key = key_bytes(password)
    entries = []
    pos = 0
    for _ in range(count_total):
        if cd_size - pos < CENTRAL_LEN:
            raise Bad('short directory')
        (csig, made, pwflag, flags, method, tm, dt, crc, csize, usize, nlen, xlen, clen, edisk,
         _internal, extattr, loff) = struct.unpack_from('<IHHHHHHIQQHHHHHIQ', cd, pos)
        if csig != CENTRAL_SIG:
            raise Bad('bad central signature')
        if pos + CENTRAL_LEN + nlen + xlen + clen > cd_size:
            raise Bad('record past directory')
        if nlen == 0 or nlen % 4:
            raise Bad('bad name length')
        raw = cd[pos + CENTRAL_LEN:pos + CENTRAL_LEN + nlen]
        if raw[-4:] != b'\0\0\0\0':
            raise Bad('unterminated name')
        if any(raw[i:i + 4] == b'\0\0\0\0' for i in range(0, nlen - 4, 4)):
            raise Bad('zero code point inside the name')
        if edisk == 0xFFFF or edisk not in (disk, 1):
            raise Bad('bad disk')
        if flags & 0x2000:
            raise Bad('unsupported encryption')
        if (method | tm << 16) == 0 and (csize != usize):
            raise Bad('stored sizes differ')
        if usize and not csize:
            raise Bad('missing data')
        if xlen and 0xFFFFFFFF in (csize, usize, loff):
            extra = cd[pos + CENTRAL_LEN + nlen:pos + CENTRAL_LEN + nlen + xlen]
            at = 0
            while at < xlen:
                if xlen - at < 4:
                    raise Bad('extra field header cut')
                at += 4 + struct.unpack_from('<H', extra, at + 2)[0]
            if at != xlen:
                raise Bad('extra fields overrun')
        loff &= 0xFFFFFFFF
        if loff + LOCAL_LEN + csize > size:
            raise Bad('data past end')
        name = raw[:-4].decode('utf-32-le')
        e = dict(name=name, method=method, flags=flags, pwflag=pwflag, time=tm, date=dt, crc=crc,
                 csize=csize, usize=usize, offset=loff, extattr=extattr, disk=edisk,
                 isdir=name.endswith('/') or bool(extattr & 0x10))
        entries.append(e)
        pos += CENTRAL_LEN + nlen + xlen + clen
    for e in entries:
        local = arc.read(e['offset'], LOCAL_LEN)
        if len(local) < LOCAL_LEN or struct.unpack_from('<I', local)[0] != LOCAL_SIG:
            e['error'] = 'bad local header'
            continue
        lnlen, lxlen = struct.unpack_from('<HH', local, 34)
        start = e['offset'] + LOCAL_LEN + lnlen + lxlen
        if start + e['csize'] > size:
            e['error'] = 'data past end'
            continue
        if e['flags'] & 0x21:
            e['error'] = 'encrypted or patched'
            continue
        comp = arc.read(start, e['csize'])
        if e['method'] == 8 and e['pwflag'] and key:
            comp = scramble(comp, start, key)
        try:
            data = zlib.decompress(comp, -15) if e['method'] == 8 else comp
        except zlib.error:
            e['error'] = 'inflate'
            continue
        if e['method'] not in (0, 8):
            e['error'] = 'method'
            continue
        e['crc_ok'] = (zlib.crc32(data) & 0xFFFFFFFF) == e['crc'] and len(data) == e['usize']
        e['data'] = base64.b64encode(data).decode()
    end = dict(disk=disk, cd_disk=cd_disk, count_disk=count_disk, count_total=count_total,
               cd_size=cd_size, cd_offset=cd_offset, size=size, volume=arc.volume)
    return dict(ok=True, end=end, entries=entries)


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == 'write':
        with open(sys.argv[2], encoding='utf-8') as f:
            write_archive(json.load(f), sys.argv[3])
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == 'read':
        try:
            result = read_archive(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else '')
        except (Bad, struct.error, OSError) as exc:
            result = dict(ok=False, error=str(exc))
        json.dump(result, sys.stdout, ensure_ascii=False)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
