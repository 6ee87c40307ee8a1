#!/usr/bin/env python3
"""Draws the picture strips of the framework's picture container (16-pixel
tiles on the light-grey transparent colour) as 24-bit BMP files. Run it from
this folder after changing a picture; the BMP files are checked in."""
import struct

GREY = (192, 192, 192)   # the transparent colour
DARK = (128, 128, 128)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
BLUE = (0, 0, 160)
NAVY = (0, 0, 96)
RED = (192, 0, 0)
YELLOW = (255, 224, 64)
GREEN = (0, 128, 0)
CYAN = (0, 160, 192)


class Tile:
    def __init__(self):
        self.px = [[GREY] * 16 for _ in range(16)]

    def dot(self, x, y, c):
        if 0 <= x < 16 and 0 <= y < 16:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def box(self, x0, y0, x1, y1, edge, inside=None):
        if inside:
            self.fill(x0, y0, x1, y1, inside)
        for x in range(x0, x1 + 1):
            self.dot(x, y0, edge)
            self.dot(x, y1, edge)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, edge)
            self.dot(x1, y, edge)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)


def page(t, x0=3, y0=1, x1=12, y1=14):
    t.box(x0, y0, x1, y1, BLACK, WHITE)


def lines(t, x0, x1, ys, c=DARK):
    for y in ys:
        t.line(x0, y, x1, y, c)


def new_page():
    t = Tile(); page(t); return t


def open_folder():
    t = Tile(); t.box(1, 4, 14, 13, BLACK, YELLOW); t.fill(2, 3, 6, 3, BLACK); return t


def save_disk():
    t = Tile(); t.box(1, 1, 14, 14, BLACK, NAVY); t.box(4, 2, 11, 7, BLACK, WHITE); t.fill(5, 10, 10, 14, DARK); return t


def printer():
    t = Tile(); t.box(4, 1, 11, 6, BLACK, WHITE); t.box(1, 6, 14, 12, BLACK, GREY); t.fill(2, 7, 13, 8, WHITE)
    t.box(4, 10, 11, 14, BLACK, WHITE); t.dot(12, 9, GREEN); return t


def preview():
    t = Tile(); page(t, 1, 1, 10, 14); lines(t, 3, 8, (4, 6, 8)); t.box(7, 7, 12, 12, BLACK, CYAN)
    t.line(12, 12, 14, 14, BLACK); t.line(13, 12, 15, 14, BLACK); return t


def scissors():
    t = Tile(); t.line(4, 1, 9, 9, DARK); t.line(11, 1, 6, 9, DARK)
    t.box(2, 9, 6, 13, BLACK); t.box(9, 9, 13, 13, BLACK); return t


def copy_pages():
    t = Tile(); t.box(1, 1, 8, 10, BLACK, WHITE); lines(t, 3, 6, (3, 5, 7)); t.box(6, 5, 14, 14, BLACK, WHITE)
    lines(t, 8, 12, (7, 9, 11)); return t


def paste():
    t = Tile(); t.box(1, 2, 10, 14, BLACK, (160, 96, 32)); t.box(4, 1, 7, 3, BLACK, DARK)
    t.box(7, 6, 14, 15, BLACK, WHITE); lines(t, 9, 12, (8, 10, 12)); return t


def properties():
    t = Tile(); page(t, 2, 1, 13, 14); t.fill(4, 3, 5, 4, BLUE); lines(t, 7, 11, (4,))
    t.fill(4, 7, 5, 8, BLUE); lines(t, 7, 11, (8,)); t.fill(4, 11, 5, 12, BLUE); lines(t, 7, 11, (12,)); return t


def save_picture():
    t = Tile(); t.box(1, 2, 14, 13, BLACK, WHITE); t.fill(2, 9, 13, 12, GREEN); t.fill(9, 4, 11, 6, YELLOW)
    t.line(3, 9, 6, 5, DARK); t.line(6, 5, 9, 9, DARK); return t


def letter_tile(seed):
    # A plain page with a coloured mark, distinct per column.
    t = new_page(); colours = (RED, BLUE, GREEN, CYAN, NAVY)
    t.fill(5, 4, 10, 5 + seed % 5, colours[seed % 5]); lines(t, 5, 10, (11, 13)); return t


def undo():
    t = Tile(); t.line(3, 8, 7, 4, BLUE); t.line(3, 8, 7, 12, BLUE); t.line(3, 8, 12, 8, BLUE); t.line(12, 8, 12, 13, BLUE)
    return t


def find():
    t = Tile(); t.box(2, 2, 9, 9, BLACK, CYAN); t.line(9, 9, 14, 14, BLACK); t.line(10, 9, 15, 14, BLACK); return t


def std_strip():
    tiles = [new_page(), open_folder(), save_disk(), undo(), find(), letter_tile(5), letter_tile(6), letter_tile(7),
             letter_tile(8), printer(), preview(), scissors(), copy_pages(), paste(), properties(), letter_tile(15),
             save_picture()]
    return tiles


def net_strip():
    def grid():
        t = Tile(); [t.line(x, 1, x, 14, DARK) for x in (2, 7, 12)]; [t.line(1, y, 14, y, DARK) for y in (2, 7, 12)]
        return t

    def placement():
        t = Tile(); t.box(1, 2, 5, 6, BLACK, WHITE); t.box(10, 9, 14, 13, BLACK, WHITE); t.line(5, 4, 10, 11, BLUE)
        return t

    def zoom(plus):
        t = Tile(); t.box(1, 1, 10, 10, BLACK, WHITE); t.line(3, 5, 8, 5, BLACK)
        if plus:
            t.line(5, 3, 5, 8, BLACK)
        t.line(10, 10, 14, 14, BLACK); t.line(11, 10, 15, 14, BLACK); return t

    def level(up):
        t = Tile(); t.box(2, 9 if up else 1, 13, 14 if up else 6, BLACK, WHITE)
        ys = range(1, 8) if up else range(8, 15)
        for i, y in enumerate(ys):
            w = i if up else 6 - i
            t.line(7 - w // 2, y, 8 + w // 2, y, BLUE)
        return t

    return [grid(), placement(), zoom(False), zoom(True), level(False), level(True)]


def arrows_strip():
    def arrow(left):
        t = Tile()
        for i in range(6):
            x = 4 + i if left else 11 - i
            t.line(x, 8 - i, x, 8 + i, BLACK)
        t.fill(10 if left else 2, 6, 13 if left else 5, 10, BLACK); return t

    return [arrow(True), arrow(False)]


def scale_strip():
    def scale(marks):
        t = Tile(); t.box(1, 4, 14, 11, BLACK, WHITE)
        step = 12 // marks
        for i in range(1, marks):
            t.line(1 + i * step, 5, 1 + i * step, 8, BLACK)
        return t

    return [scale(2), scale(3), scale(4), scale(6)]


def write_bmp(path, tiles):
    width, height = 16 * len(tiles), 16
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for t in tiles:
            for x in range(16):
                r, g, b = t.px[y][x]
                row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


write_bmp("StdBtn.bmp", std_strip())
write_bmp("Net.bmp", net_strip())
write_bmp("LeftRight.bmp", arrows_strip())
write_bmp("CalScale.bmp", scale_strip())
