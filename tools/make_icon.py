#!/usr/bin/env python3
"""Draws the application icon (an amber archive box with a zip band) as a 32x32 ICO."""
import struct
import sys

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


def main():
    image = bitmap()
    icon_dir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(icon_dir + entry + image)


if __name__ == "__main__":
    main()
