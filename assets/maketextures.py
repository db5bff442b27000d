#!/usr/bin/env python3
"""Draws the program icon (built-in and in the icon theme's sizes) and the label textures as PNG
files (standard library only).

Run from anywhere: python3 assets/maketextures.py. The PNGs are committed; rerun after a change
here. Every picture is generated from a fixed seed, so a rerun gives the same bytes.
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def clamp(v):
    return max(0, min(255, int(round(v))))


def value_noise(size, cells, rng):
    """Tileable smooth noise in 0..1 on a size x size grid."""
    grid = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def smooth(t):
        return t * t * (3 - 2 * t)

    out = []
    for y in range(size):
        row = []
        for x in range(size):
            fx, fy = x * cells / size, y * cells / size
            x0, y0 = int(fx), int(fy)
            tx, ty = smooth(fx - x0), smooth(fy - y0)
            x1, y1 = (x0 + 1) % cells, (y0 + 1) % cells
            a = grid[y0][x0] * (1 - tx) + grid[y0][x1] * tx
            b = grid[y1][x0] * (1 - tx) + grid[y1][x1] * tx
            row.append(a * (1 - ty) + b * ty)
        out.append(row)
    return out


def fractal(size, rng, octaves=(4, 8, 16)):
    layers = [value_noise(size, c, rng) for c in octaves]
    weights = [0.5 ** i for i in range(len(octaves))]
    total = sum(weights)
    return [[sum(w * l[y][x] for w, l in zip(weights, layers)) / total for x in range(size)] for y in range(size)]


def mix(c1, c2, t):
    return tuple(clamp(a + (b - a) * t) for a, b in zip(c1, c2))


def texture_from(noise, c1, c2, shape=lambda v, x, y: v):
    size = len(noise)
    return [[mix(c1, c2, shape(noise[y][x], x, y)) + (255,) for x in range(size)] for y in range(size)]


def def_txt():
    # Violet plasma, close to the default text colour.
    n = fractal(64, random.Random(1))
    return texture_from(n, (120, 20, 200), (255, 140, 255), lambda v, x, y: 0.5 + 0.5 * math.sin(v * 9))


def def_shd():
    # Soft cyan clouds for the shadow.
    n = fractal(64, random.Random(2))
    return texture_from(n, (40, 120, 160), (190, 255, 255))


def def_brd():
    # Diagonal light stripes for the border; 64 px repeats seamlessly.
    size = 64
    return [[mix((60, 200, 220), (230, 255, 255), 0.5 + 0.5 * math.cos((x + y) * 2 * math.pi / 16)) + (255,)
             for x in range(size)] for y in range(size)]


def wood():
    n = fractal(64, random.Random(3))
    return texture_from(n, (110, 60, 25), (210, 150, 80),
                        lambda v, x, y: (math.sin((y / 64 * 6 + v * 3) * 2 * math.pi) + 1) / 2)


def marble():
    n = fractal(64, random.Random(4))
    return texture_from(n, (70, 70, 80), (245, 245, 240),
                        lambda v, x, y: abs(math.sin((x / 64 * 2 + v * 4) * math.pi)) ** 0.4)


def checks():
    size = 32
    return [[(230, 50, 50, 255) if ((x // 8) + (y // 8)) % 2 else (250, 220, 60, 255) for x in range(size)]
            for y in range(size)]


def fire():
    n = fractal(64, random.Random(5))
    return texture_from(n, (160, 0, 0), (255, 230, 60), lambda v, x, y: min(1.0, v * 1.4))


# The icon's design on a 32-unit square: shapes painted in order, later ones on top. Discs are
# (cx, cy, r), rectangles (x0, y0, x1, y1) covering x0 <= x < x1.
ICON_DARK, ICON_WHITE, ICON_RED = (40, 40, 60, 255), (250, 250, 250, 255), (220, 30, 30, 255)
ICON_SHAPES = [
    ("disc", (16, 25, 6.5), ICON_DARK),
    ("rect", (12, 3, 21, 25), ICON_DARK),
    ("disc", (16.5, 4, 4.5), ICON_DARK),
    ("disc", (16, 25, 5), ICON_WHITE),
    ("rect", (14, 4, 19, 25), ICON_WHITE),
    ("disc", (16.5, 4.5, 2.5), ICON_WHITE),
    ("disc", (16, 25, 3.5), ICON_RED),
    ("rect", (15, 10, 18, 25), ICON_RED),
] + [("rect", (21, y, 25, y + 1), ICON_DARK) for y in (8, 12, 16, 20)]
# The freedesktop icon theme sizes the package installs.
ICON_THEME_SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon_colour_at(x, y):
    """Colour of the design at the point (x, y) in design units."""
    colour = (0, 0, 0, 0)
    for kind, g, c in ICON_SHAPES:
        if kind == "disc":
            inside = (x - g[0]) ** 2 + (y - g[1]) ** 2 <= g[2] * g[2]
        else:
            inside = g[0] <= x < g[2] and g[1] <= y < g[3]
        if inside:
            colour = c
    return colour


def icon():
    """The 32 x 32 program icon built into the executable: one sample per pixel, crisp edges."""
    return [[icon_colour_at(x + 0.5, y + 0.5) for x in range(32)] for y in range(32)]


def themed_icon(size):
    """The design at `size` pixels, edges smoothed by averaging n x n samples per pixel."""
    n = 4 if size <= 64 else 2
    scale = 32.0 / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0
            for j in range(n):
                for i in range(n):
                    cr, cg, cb, ca = icon_colour_at((x + (i + 0.5) / n) * scale,
                                                    (y + (j + 0.5) / n) * scale)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(a / (n * n))))
        rows.append(row)
    return rows


def main():
    textures = {
        "DefTxt.png": def_txt(),
        "DefShd.png": def_shd(),
        "DefBrd.png": def_brd(),
        "Wood.png": wood(),
        "Marble.png": marble(),
        "Checks.png": checks(),
        "Fire.png": fire(),
    }
    for name, pixels in textures.items():
        write_png(os.path.join(HERE, "Texture", name), len(pixels[0]), len(pixels), pixels)
    write_png(os.path.join(HERE, "icon", "quillon.png"), 32, 32, icon())
    for size in ICON_THEME_SIZES:
        folder = os.path.join(HERE, "icon", "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "quillon.png"), size, size, themed_icon(size))


if __name__ == "__main__":
    main()
