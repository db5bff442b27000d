#!/usr/bin/env python3
"""Draws the program icon and the label textures as PNG files (standard library only).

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


def icon():
    # A thermometer: white tube with a red column and bulb on a transparent ground.
    size = 32
    px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def disc(cx, cy, r, colour):
        for y in range(size):
            for x in range(size):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    px[y][x] = colour

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                px[y][x] = colour

    dark, white, red = (40, 40, 60, 255), (250, 250, 250, 255), (220, 30, 30, 255)
    disc(16, 25, 6.5, dark)
    rect(12, 3, 21, 25, dark)
    disc(16.5, 4, 4.5, dark)
    disc(16, 25, 5, white)
    rect(14, 4, 19, 25, white)
    disc(16.5, 4.5, 2.5, white)
    disc(16, 25, 3.5, red)
    rect(15, 10, 18, 25, red)
    for y in (8, 12, 16, 20):
        rect(21, y, 25, y + 1, dark)
    return px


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


if __name__ == "__main__":
    main()
