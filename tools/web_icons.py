#!/usr/bin/env python3
"""Draws the page's home-screen icons: a pitch seen from above (green stripes, white lines, the centre circle)
with the guide arrow across it, as PNG files of the sizes asked for.

    python3 tools/web_icons.py --out DIR [--sizes 192,512]

Writes DIR/icon-<size>.png and DIR/icon-maskable-<size>.png (the same picture with a wider margin, for
launchers that cut icons to a shape). Standard library only.
"""
import argparse
import math
import os
import struct
import zlib

GREEN_DARK = (0x1D, 0x6B, 0x34)
GREEN_LIGHT = (0x2A, 0x85, 0x45)
WHITE = (0xF4, 0xF4, 0xF0)
ARROW = (0xA3, 0x1E, 0x6A)
BACK = (0x10, 0x14, 0x18)


def inside_arrow(x, y):
    """The guide arrow, in unit coordinates (0..1, y down), pointing up and to the right."""
    # Turn the point into the arrow's own frame: along its axis (u) and across it (v).
    cx, cy, angle = 0.5, 0.5, math.radians(-35)
    dx, dy = x - cx, y - cy
    u = dx * math.cos(angle) + dy * math.sin(angle)
    v = -dx * math.sin(angle) + dy * math.cos(angle)
    # u runs toward the tip; a shaft from -0.28 to 0.05, a head from 0.05 to 0.3.
    if -0.28 <= u <= 0.05 and abs(v) <= 0.07:
        return True
    return 0.05 <= u <= 0.3 and abs(v) <= 0.17 * (0.3 - u) / 0.25


def pixel(x, y, margin):
    """The colour at unit point (x, y) of an icon whose pitch leaves `margin` free on each side."""
    px = (x - margin) / (1 - 2 * margin)
    py = (y - margin) / (1 - 2 * margin)
    if not (0 <= px <= 1 and 0 <= py <= 1):
        return BACK
    if inside_arrow(px, py):
        return ARROW
    line = 0.022
    inside = 0.06 <= px <= 0.94 and 0.06 <= py <= 0.94
    border = inside and (px < 0.06 + line or px > 0.94 - line or py < 0.06 + line or py > 0.94 - line)
    halfway = inside and abs(py - 0.5) < line / 2
    circle = inside and abs(math.hypot(px - 0.5, py - 0.5) - 0.16) < line / 2
    if border or halfway or circle:
        return WHITE
    return GREEN_LIGHT if int(py * 8) % 2 == 0 else GREEN_DARK


def png(size, margin):
    rows = bytearray()
    samples = 3  # 3 x 3 samples a pixel, for smooth edges
    for j in range(size):
        rows.append(0)
        for i in range(size):
            r = g = b = 0
            for sj in range(samples):
                for si in range(samples):
                    c = pixel((i + (si + 0.5) / samples) / size, (j + (sj + 0.5) / samples) / size, margin)
                    r, g, b = r + c[0], g + c[1], b + c[2]
            n = samples * samples
            rows.extend((r // n, g // n, b // n))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + \
        chunk(b"IEND", b"")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--sizes", default="192,512")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    for size in (int(s) for s in options.sizes.split(",")):
        for name, margin in (("icon", 0.0), ("icon-maskable", 0.1)):
            with open(os.path.join(options.out, f"{name}-{size}.png"), "wb") as f:
                f.write(png(size, margin))


if __name__ == "__main__":
    main()
