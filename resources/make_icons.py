#!/usr/bin/env python3
"""Writes a Windows .ico file with the images named on the command line.

    make_icons.py OUT.ico STYLE SIZExBPP [SIZExBPP ...]

STYLE picks the picture ("launcher" or "setup"); each SIZExBPP adds one
image, e.g. 48x32 for 48x48 pixels at 32 bits per pixel. 4- and 8-bit images
use a fixed palette; every image carries its AND mask. The pictures are
drawn here, from geometry, so the repository holds no binary art.
"""
import math
import struct
import sys

# 16-colour palette (the classic VGA one), reused as the start of the 256.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def palette256():
    pal = list(VGA16)
    levels = [0, 51, 102, 153, 204, 255]
    for r in levels:
        for g in levels:
            for b in levels:
                pal.append((r, g, b))
    while len(pal) < 256:
        v = (len(pal) - 232) * 10 + 8
        pal.append((v, v, v))
    return pal[:256]


def picture(style, size):
    """RGBA pixels, top row first."""
    if style == "launcher":
        body, ring = (30, 120, 200), (250, 200, 40)
    else:
        body, ring = (40, 150, 70), (240, 240, 240)
    c = (size - 1) / 2.0
    outer = size * 0.47
    inner = size * 0.30
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            d = math.hypot(x - c, y - c)
            if d > outer:
                row.append((0, 0, 0, 0))
            elif d > inner:
                row.append(ring + (255,))
            else:
                # an arrow pointing up: "start" for the launcher, "install" down for setup
                dy = (y - c) if style == "launcher" else (c - y)
                in_arrow = abs(x - c) <= (inner * 0.35) or (dy < 0 and abs(x - c) <= -dy * 0.9 + inner * 0.1 and dy > -inner * 0.8)
                row.append((ring + (255,)) if in_arrow and abs(x - c) < inner * 0.8 else body + (255,))
        rows.append(row)
    return rows


def nearest(pal, rgb):
    return min(range(len(pal)), key=lambda i: sum((a - b) ** 2 for a, b in zip(pal[i], rgb)))


def dib(style, size, bpp):
    px = picture(style, size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    out = bytearray(header)
    bottom_up = list(reversed(px))
    if bpp == 32:
        for row in bottom_up:
            for r, g, b, a in row:
                out += bytes((b, g, r, a))
    else:
        pal = VGA16 if bpp == 4 else palette256()
        for r, g, b in pal:
            out += bytes((b, g, r, 0))
        stride = ((size * bpp + 31) // 32) * 4
        cache = {}
        for row in bottom_up:
            line = bytearray(stride)
            for x, (r, g, b, a) in enumerate(row):
                idx = cache.setdefault((r, g, b), nearest(pal, (r, g, b))) if a else 0
                if bpp == 8:
                    line[x] = idx
                else:
                    line[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            out += line
    mask_stride = ((size + 31) // 32) * 4
    for row in bottom_up:
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    out, style, images_asked = argv[1], argv[2], argv[3:]
    images = []
    for wanted in images_asked:
        size, bpp = (int(v) for v in wanted.split("x"))
        images.append((size, bpp, dib(style, size, bpp)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bpp, blob in images:
        colours = 16 if bpp == 4 else 0
        data += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
    for _, _, blob in images:
        data += blob
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
