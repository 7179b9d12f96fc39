#!/usr/bin/env python3
"""Draws the application icon (an amber archive box with a zip band) as a 32x32 ICO, or,
with --png SIZE, as a PNG of SIZE pixels (a multiple of 32) for the desktop's icon theme."""
import struct
import sys
import zlib

SIZE = 32


def pixel(x, y):
    """Returns (b, g, r, a) of the icon at x, y; y counts from the top."""
    if not (3 <= x <= 28 and 5 <= y <= 28):
        return (0, 0, 0, 0)
    border = x in (3, 28) or y in (5, 28) or y == 11
    if border:
        return (0x20, 0x3c, 0x6b, 255)          # dark brown outline and lid line
    if 14 <= x <= 17:
        stripe = (y // 2) % 2 == 0
        return (0x30, 0x30, 0x30, 255) if stripe else (0xd0, 0xd0, 0xd0, 255)  # zip band
    if y < 11:
        return (0x33, 0xb0, 0xf5, 255)          # lighter lid
    return (0x1f, 0x9a, 0xe8, 255)              # amber body


def bitmap():
    rows = []
    for y in reversed(range(SIZE)):             # BMP rows run bottom-up
        rows.append(b"".join(bytes(pixel(x, y)) for x in range(SIZE)))
    xor = b"".join(rows)
    and_mask = b"\x00" * (4 * SIZE)             # 32 bits per row, all opaque: alpha decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def png(size):
    scale = size // SIZE
    rows = []
    for y in range(size):
        row = b"".join(bytes(pixel(x // scale, y // scale)) for x in range(size))
        # ICO pixels are b, g, r, a; PNG wants r, g, b, a
        rgba = bytearray(row)
        rgba[0::4], rgba[2::4] = row[2::4], row[0::4]
        rows.append(b"\x00" + bytes(rgba))   # filter type 0 for every row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)   # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def main():
    if sys.argv[1] == "--png":
        size = int(sys.argv[2])
        if size % SIZE:
            sys.exit("the size must be a multiple of %d" % SIZE)
        with open(sys.argv[3], "wb") as out:
            out.write(png(size))
        return
    image = bitmap()
    icon_dir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(icon_dir + entry + image)


if __name__ == "__main__":
    main()
