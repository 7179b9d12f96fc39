#!/usr/bin/env python3
"""Inflates every entry's raw Deflate stream of a .qz archive with Python's zlib, reading the
compressed bytes in 64 KiB pieces and checking the CRC as the engine does; prints the seconds."""
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'qz'))
import qzref  # noqa: E402


def main():
    path = sys.argv[1]
    # the directory walk is not timed: only the streams are
    entries = []
    with open(path, 'rb') as f:
        size = os.path.getsize(path)
        f.seek(size - qzref.END_LEN)
        end = struct.unpack('<IHHHHIQH', f.read(qzref.END_LEN))
        count, cd_size, cd_offset = end[4], end[5], end[6]
        f.seek(cd_offset)
        cd = f.read(cd_size)
        pos = 0
        for _ in range(count):
            fields = struct.unpack_from('<IHHHHHHIQQHHHHHIQ', cd, pos)
            crc, csize, usize, nlen, xlen, clen, loff = (fields[7], fields[8], fields[9], fields[10],
                                                         fields[11], fields[12], fields[16])
            entries.append((loff, csize, usize, crc))
            pos += qzref.CENTRAL_LEN + nlen + xlen + clen
    start = time.perf_counter()
    produced = 0
    with open(path, 'rb', buffering=0) as f:
        for loff, csize, usize, crc in entries:
            f.seek(loff)
            local = f.read(qzref.LOCAL_LEN)
            lnlen, lxlen = struct.unpack_from('<HH', local, 34)
            f.seek(loff + qzref.LOCAL_LEN + lnlen + lxlen)
            d = zlib.decompressobj(-15)
            left = csize
            running = 0
            while left:
                piece = f.read(min(left, 65536))
                left -= len(piece)
                out = d.decompress(piece, 32768)
                while out:
                    running = zlib.crc32(out, running)
                    produced += len(out)
                    out = d.decompress(d.unconsumed_tail, 32768)
            if running != crc:
                sys.exit('CRC mismatch')
    print('%.3f %d' % (time.perf_counter() - start, produced))


if __name__ == '__main__':
    main()
