#!/usr/bin/env python3
"""Draws the toolbar and panel-button icons of the main window as PNG files.

Usage: make_toolbar_icons.py <output folder>
Writes Add, Extract, Folder, Copy, Move, Rename, Delete (32x32) and GoUp, GoHome (16x16).
Shapes are filled polygons, sampled 4x4 per pixel for smooth edges.
"""
import os
import struct
import sys
import zlib

SAMPLES = 4

AMBER = (0xe8, 0x9a, 0x1f)
AMBER_LIGHT = (0xf5, 0xb0, 0x33)
BROWN = (0x6b, 0x3c, 0x20)
GREEN = (0x2e, 0x9e, 0x3e)
BLUE = (0x2a, 0x6f, 0xd1)
RED = (0xd3, 0x2f, 0x2f)
PAPER = (0xfa, 0xfa, 0xf5)
GREY = (0x60, 0x60, 0x60)
FOLDER = (0xf2, 0xc2, 0x4a)
FOLDER_DARK = (0xc8, 0x93, 0x1c)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def polygon(self, points, colour, alpha=255):
        """Fills a polygon given in pixel coordinates (edges between pixels at whole numbers)."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.size, int(max(ys)) + 1)):
            for x in range(max(0, int(min(xs))), min(self.size, int(max(xs)) + 1)):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(points, x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, alpha * hits // (SAMPLES * SAMPLES))

    def rect(self, x0, y0, x1, y1, colour, alpha=255):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], colour, alpha)

    def framed_rect(self, x0, y0, x1, y1, fill, frame, width=1):
        self.rect(x0, y0, x1, y1, frame)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, fill)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = (dx * dx + dy * dy) ** 0.5
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def blend(self, x, y, colour, alpha):
        r, g, b, a = self.pixels[y][x]
        out_a = alpha + a * (255 - alpha) // 255
        if out_a == 0:
            return
        mix = [(c * alpha + old * a * (255 - alpha) // 255) // out_a for c, old in zip(colour, (r, g, b))]
        self.pixels[y][x] = (mix[0], mix[1], mix[2], out_a)

    def png(self):
        raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in self.pixels)
        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def inside(points, x, y):
    result = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)


def archive_box(c, x0, y0, x1, y1):
    c.framed_rect(x0, y0, x1, y1, AMBER, BROWN)
    lid = y0 + (y1 - y0) // 4
    c.rect(x0 + 1, y0 + 1, x1 - 1, lid, AMBER_LIGHT)
    c.rect(x0, lid, x1, lid + 1, BROWN)
    middle = (x0 + x1) / 2
    for y in range(y0 + 1, y1 - 1, 2):
        c.rect(middle - 1.5, y, middle + 1.5, y + 1, GREY if (y // 2) % 2 == 0 else PAPER)


def plus(c, cx, cy, half, width, colour):
    c.rect(cx - half - 1, cy - width / 2 - 1, cx + half + 1, cy + width / 2 + 1, (255, 255, 255))
    c.rect(cx - width / 2 - 1, cy - half - 1, cx + width / 2 + 1, cy + half + 1, (255, 255, 255))
    c.rect(cx - half, cy - width / 2, cx + half, cy + width / 2, colour)
    c.rect(cx - width / 2, cy - half, cx + width / 2, cy + half, colour)


def arrow_right(c, x0, y, x1, colour):
    c.rect(x0, y - 2.5, x1 - 6, y + 2.5, colour)
    c.polygon([(x1 - 7, y - 7), (x1, y), (x1 - 7, y + 7)], colour)


def sheet(c, x0, y0, x1, y1):
    fold = 6
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], GREY)
    c.polygon([(x0 + 1, y0 + 1), (x1 - fold - 0.5, y0 + 1), (x1 - 1, y0 + fold + 0.5), (x1 - 1, y1 - 1),
               (x0 + 1, y1 - 1)], PAPER)
    for y in range(y0 + 8, y1 - 3, 4):
        c.rect(x0 + 4, y, x1 - 4, y + 1, (0xa0, 0xa0, 0xa0))


def folder(c, x0, y0, x1, y1):
    c.polygon([(x0, y0 + 2), (x0 + 9, y0 + 2), (x0 + 12, y0 + 5), (x1, y0 + 5), (x1, y1), (x0, y1)], FOLDER_DARK)
    c.rect(x0 + 1, y0 + 7, x1 - 1, y1 - 1, FOLDER)


def draw_add():
    c = Canvas(32)
    archive_box(c, 2, 6, 24, 29)
    plus(c, 24, 9, 6, 4, GREEN)
    return c


def draw_extract():
    c = Canvas(32)
    archive_box(c, 2, 10, 22, 30)
    c.polygon([(20, 3), (30, 3), (30, 13)], BLUE)
    c.line(13, 20, 27, 6, 4, BLUE)
    return c


def draw_folder():
    c = Canvas(32)
    folder(c, 2, 6, 28, 28)
    plus(c, 24, 9, 6, 4, GREEN)
    return c


def draw_copy():
    c = Canvas(32)
    sheet(c, 3, 3, 20, 24)
    sheet(c, 12, 9, 29, 30)
    return c


def draw_move():
    c = Canvas(32)
    sheet(c, 2, 3, 18, 25)
    arrow_right(c, 12, 22, 31, BLUE)
    return c


def draw_rename():
    c = Canvas(32)
    c.framed_rect(2, 9, 30, 23, (255, 255, 255), GREY)
    c.rect(6, 13, 18, 19, BLUE, 160)
    c.rect(21, 6, 23, 26, (0x20, 0x20, 0x20))
    c.rect(18, 5, 26, 7, (0x20, 0x20, 0x20))
    c.rect(18, 25, 26, 27, (0x20, 0x20, 0x20))
    return c


def draw_delete():
    c = Canvas(32)
    c.line(6, 6, 26, 26, 6, RED)
    c.line(26, 6, 6, 26, 6, RED)
    return c


def draw_go_up():
    c = Canvas(16)
    c.polygon([(8, 1), (15, 8), (10.5, 8), (10.5, 15), (5.5, 15), (5.5, 8), (1, 8)], GREEN)
    return c


def draw_go_home():
    c = Canvas(16)
    c.polygon([(8, 1), (15.5, 8), (13, 8), (13, 15), (3, 15), (3, 8), (0.5, 8)], BROWN)
    c.rect(4, 8, 12, 14, AMBER_LIGHT)
    c.rect(7, 10, 9.5, 14, BROWN)
    return c


ICONS = {
    "Add.png": draw_add,
    "Extract.png": draw_extract,
    "Folder.png": draw_folder,
    "Copy.png": draw_copy,
    "Move.png": draw_move,
    "Rename.png": draw_rename,
    "Delete.png": draw_delete,
    "GoUp.png": draw_go_up,
    "GoHome.png": draw_go_home,
}


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, draw in ICONS.items():
        with open(os.path.join(out_dir, name), "wb") as out:
            out.write(draw().png())


if __name__ == "__main__":
    main()
