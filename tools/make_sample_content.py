#!/usr/bin/env python3
"""Builds pitchwalk's sample content and checks content roots.

Generate (default): writes, under DATA (the repository's data/ unless --data says otherwise),
  content/            a content root: catalog.json, field/pitch.png, matches m0 and m12
  resources/pictures/ pictures of the coordinate-file pipeline (hotspot cards, player portraits)
  resources/audio/    narration clips of the coordinate-file pipeline
  resources/index.generated.json   names of those pictures and clips, for merging into the resource index
  coordinates/sample.json          a sample coordinate file
Everything is built in a staging folder and validated before anything under DATA is replaced; any problem
ends the run with exit status 1 and leaves DATA as it was.

Check: `--check ROOT` verifies an existing content root: catalog format, safe paths, sizes and SHA-256 of
every listed file, the asset keys and labels of every match, the records and what they reference.
`--sample` adds the rules that the generated sample meets (path length and spacing, hotspots on the path,
clip lengths, player counts). Exit status 0 when everything holds, 1 otherwise.

Only the Python standard library is used, plus the programs espeak-ng (speech to WAV) and oggenc
(vorbis-tools, WAV to OGG Vorbis). Output is deterministic: no clock, no unseeded randomness, fixed
encoder serial numbers.

Field picture mapping: pitch.png covers exactly the 105 x 68 m pitch. Its columns run along field-space x
(column 0 at x = -3.4), its rows along field-space z: the bottom row is z = -5.25 and the top row z = +5.25
(texture v grows with z). The pitch is symmetric, so either reading of the ends gives the same picture.
"""

import argparse
import hashlib
import json
import math
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib
from pathlib import Path

CATALOG_FORMAT = "pitchwalk-catalog/1"
FIELD_HALF_X = 3.4  # field units (1:10 model of a 68 m wide pitch)
FIELD_HALF_Z = 5.25  # field units (1:10 model of a 105 m long pitch)
ARROW_Y = 0.05
SEED = 20250614

KNOWN_TYPES = {"ArrowsData", "HotspotData", "PlayerData", "DistancesData", "FinalCardData", "Texture"}


class ContentError(Exception):
    """A problem with generated or checked content; the message names the file and what is wrong."""


# --------------------------------------------------------------------------------------------------
# PNG writing and reading
# --------------------------------------------------------------------------------------------------

def _png_chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def encode_png(width, height, rgb):
    """8-bit RGB PNG from rows top to bottom, filter 'Sub' per row (good for flat colours)."""
    stride = width * 3
    raw = bytearray()
    for y in range(height):
        row = rgb[y * stride:(y + 1) * stride]
        raw.append(1)
        filtered = bytearray(stride)
        filtered[0:3] = row[0:3]
        for i in range(3, stride):
            filtered[i] = (row[i] - row[i - 3]) & 0xFF
        raw += filtered
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _png_chunk(b"IEND", b""))


def read_png_info(data, name):
    """Returns (width, height) of an 8-bit RGB or RGBA PNG after checking its chunks and pixel data."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ContentError(f"{name}: not a PNG file (bad signature)")
    pos = 8
    width = height = None
    channels = 0
    idat = bytearray()
    seen_end = False
    while pos + 8 <= len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        if pos + 12 + length > len(data):
            raise ContentError(f"{name}: chunk {kind!r} at byte {pos} runs past the end of the file")
        payload = data[pos + 8:pos + 8 + length]
        crc = struct.unpack_from(">I", data, pos + 8 + length)[0]
        if zlib.crc32(kind + payload) != crc:
            raise ContentError(f"{name}: chunk {kind!r} at byte {pos} has a bad CRC")
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", payload)
            if depth != 8 or colour not in (2, 6):
                raise ContentError(f"{name}: must be 8-bit RGB or RGBA (depth {depth}, colour type {colour})")
            if interlace != 0:
                raise ContentError(f"{name}: interlaced PNG is not accepted")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += payload
        elif kind == b"IEND":
            seen_end = True
            break
        pos += 12 + length
    if width is None or not seen_end:
        raise ContentError(f"{name}: PNG without IHDR or IEND chunk")
    try:
        pixels = zlib.decompress(bytes(idat))
    except zlib.error as err:
        raise ContentError(f"{name}: pixel data does not decompress ({err})") from None
    if len(pixels) != height * (1 + width * channels):
        raise ContentError(f"{name}: pixel data holds {len(pixels)} bytes, expected {height * (1 + width * channels)}")
    return width, height


# --------------------------------------------------------------------------------------------------
# Drawing: an RGB canvas (origin top-left, y down) with anti-aliased shapes from distance functions
# --------------------------------------------------------------------------------------------------

FONT = {
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "F": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "],
    "G": [" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"],
    "H": ["#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "I": [" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "J": ["  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "M": ["#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"],
    "N": ["#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "Q": [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "W": ["#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "],
    "X": ["#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"],
    "Y": ["#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    "0": [" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    "2": [" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"],
    "3": ["#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "],
    "4": ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    "5": ["#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "],
    "6": ["  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "],
    "7": ["#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "],
    "8": [" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "],
    "9": [" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "],
    " ": ["     "] * 7,
    "'": ["  #  ", "  #  ", " #   ", "     ", "     ", "     ", "     "],
    "-": ["     ", "     ", "     ", " ### ", "     ", "     ", "     "],
    ".": ["     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "],
    ":": ["     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "],
    "!": ["  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "],
    "?": [" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "],
    "/": ["    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "],
    "+": ["     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "],
}


def clamp01(v):
    return 0.0 if v <= 0.0 else 1.0 if v >= 1.0 else v


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


class Canvas:
    def __init__(self, width, height, colour):
        self.w, self.h = width, height
        self.px = bytearray(bytes(colour) * (width * height))

    def blend(self, x, y, colour, alpha):
        if alpha <= 0.0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        i = (y * self.w + x) * 3
        if alpha >= 1.0:
            self.px[i:i + 3] = bytes(colour)
        else:
            for k in range(3):
                self.px[i + k] = int(round(self.px[i + k] * (1.0 - alpha) + colour[k] * alpha))

    def fill_rect(self, x0, y0, x1, y1, colour):
        x0, y0, x1, y1 = max(0, x0), max(0, y0), min(self.w, x1), min(self.h, y1)
        if x0 >= x1:
            return
        row = bytes(colour) * (x1 - x0)
        for y in range(y0, y1):
            i = (y * self.w + x0) * 3
            self.px[i:i + len(row)] = row

    def shape(self, dist, bbox, colour):
        """Fills where the signed distance (pixels, negative inside) is below zero, with a 1-pixel soft edge."""
        x0, y0, x1, y1 = bbox
        for y in range(max(0, int(y0) - 1), min(self.h, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(x1) + 2)):
                self.blend(x, y, colour, clamp01(0.5 - dist(x + 0.5, y + 0.5)))

    def disc(self, cx, cy, r, colour):
        self.shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r), colour)

    def ring(self, cx, cy, r, width, colour):
        hw = width / 2
        self.shape(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - hw,
                   (cx - r - hw, cy - r - hw, cx + r + hw, cy + r + hw), colour)

    def line(self, ax, ay, bx, by, width, colour):
        hw = width / 2
        self.shape(lambda x, y: seg_dist(x, y, ax, ay, bx, by) - hw,
                   (min(ax, bx) - hw, min(ay, by) - hw, max(ax, bx) + hw, max(ay, by) + hw), colour)

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        n = len(points)

        def dist(x, y):
            inside = False
            best = 1e9
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
                best = min(best, seg_dist(x, y, ax, ay, bx, by))
            return -best if inside else best

        self.shape(dist, (min(xs), min(ys), max(xs), max(ys)), colour)

    def text(self, x, y, text, scale, colour):
        for ch in text.upper():
            glyph = FONT.get(ch, FONT["?"])
            for gy, row in enumerate(glyph):
                for gx, cell in enumerate(row):
                    if cell == "#":
                        self.fill_rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
            x += 6 * scale

    @staticmethod
    def text_width(text, scale):
        return max(0, len(text) * 6 * scale - scale)

    def text_centred(self, cx, y, text, scale, colour):
        self.text(int(round(cx - self.text_width(text, scale) / 2)), y, text, scale, colour)

    def paste(self, other, x0, y0):
        for y in range(other.h):
            i = ((y0 + y) * self.w + x0) * 3
            self.px[i:i + other.w * 3] = other.px[y * other.w * 3:(y + 1) * other.w * 3]

    def png(self):
        return encode_png(self.w, self.h, self.px)


def shade(colour, factor):
    return tuple(max(0, min(255, int(round(c * factor)))) for c in colour)


def mix(a, b, t):
    return tuple(int(round(a[k] * (1 - t) + b[k] * t)) for k in range(3))


# --------------------------------------------------------------------------------------------------
# Pictures
# --------------------------------------------------------------------------------------------------

PITCH_PX_PER_M = 12
PITCH_LINE_M = 0.16  # a little wider than the real 12 cm so the markings survive the 1:10 model's resolution


def draw_pitch():
    """The field model's picture: the pitch of 105 x 68 m at 12 px per metre (816 x 1260 px)."""
    s = PITCH_PX_PER_M
    width, height = 68 * s, 105 * s
    half_length, half_width = 52.5, 34.0
    grass = [(56, 128, 58), (66, 142, 64)]
    line_colour = (238, 242, 236)
    coverage = [0.0] * (width * height)

    def to_px(x_m, z_m):  # metres from the pitch centre; top row is z = +52.5 m
        return (x_m + half_width) * s, (half_length - z_m) * s

    hw = PITCH_LINE_M * s / 2

    def stamp(dist, bbox, keep=None):
        x0, y0, x1, y1 = bbox
        for y in range(max(0, int(y0) - 1), min(height, int(y1) + 2)):
            for x in range(max(0, int(x0) - 1), min(width, int(x1) + 2)):
                cx, cy = x + 0.5, y + 0.5
                if keep is not None and not keep(cx, cy):
                    continue
                c = clamp01(0.5 - dist(cx, cy))
                i = y * width + x
                if c > coverage[i]:
                    coverage[i] = c

    def segment(a, b):
        ax, ay = to_px(*a)
        bx, by = to_px(*b)
        stamp(lambda x, y: seg_dist(x, y, ax, ay, bx, by) - hw,
              (min(ax, bx) - hw, min(ay, by) - hw, max(ax, bx) + hw, max(ay, by) + hw))

    def ring(centre, radius_m, keep=None):
        cx, cy = to_px(*centre)
        r = radius_m * s
        stamp(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - hw,
              (cx - r - hw, cy - r - hw, cx + r + hw, cy + r + hw), keep)

    def spot(centre, radius_m):
        cx, cy = to_px(*centre)
        r = radius_m * s
        stamp(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))

    # Boundary lines lie inside the pitch: their outer edge is the picture's edge.
    inset = PITCH_LINE_M / 2
    bx, bz = half_width - inset, half_length - inset
    segment((-bx, -bz), (bx, -bz))
    segment((-bx, bz), (bx, bz))
    segment((-bx, -bz), (-bx, bz))
    segment((bx, -bz), (bx, bz))
    segment((-half_width, 0.0), (half_width, 0.0))
    ring((0.0, 0.0), 9.15)
    spot((0.0, 0.0), 0.3)
    for end in (-1.0, 1.0):
        goal_line = end * bz
        box = end * (half_length - 16.5)
        six = end * (half_length - 5.5)
        penalty_spot = end * (half_length - 11.0)
        for x in (-20.16, 20.16):
            segment((x, goal_line), (x, box))
        segment((-20.16, box), (20.16, box))
        for x in (-9.16, 9.16):
            segment((x, goal_line), (x, six))
        segment((-9.16, six), (9.16, six))
        spot((0.0, penalty_spot), 0.25)
        box_px = to_px(0.0, box)[1]
        # The arc is the part of the 9.15 m circle round the penalty spot that lies outside the area.
        ring((0.0, penalty_spot), 9.15,
             keep=(lambda x, y, b=box_px, e=end: (y > b) if e > 0 else (y < b)))
        for x in (-bx, bx):
            corner_px = to_px(x, goal_line)
            ring((x, goal_line), 1.0,
                 keep=(lambda px, py, c=corner_px: abs(px - c[0]) <= 1.0 * s + hw and abs(py - c[1]) <= 1.0 * s + hw
                       and ((px - c[0]) * (-1 if c[0] > width / 2 else 1) >= 0)
                       and ((py - c[1]) * (-1 if c[1] > height / 2 else 1) >= 0)))

    stripe = 5.25 * s  # twenty mowing stripes across the length
    rgb = bytearray(width * height * 3)
    for y in range(height):
        base = grass[int(y // stripe) % 2]
        for x in range(width):
            c = coverage[y * width + x]
            i = (y * width + x) * 3
            if c <= 0.0:
                rgb[i:i + 3] = bytes(base)
            else:
                rgb[i:i + 3] = bytes(mix(base, line_colour, c))
    return encode_png(width, height, rgb), (width, height)


def draw_icon(canvas, kind, cx, cy, r, ink):
    """A simple pictogram inside a disc of radius r."""
    if kind == "ball":
        canvas.ring(cx, cy, r * 0.8, 4, ink)
        pent = [(cx + r * 0.32 * math.sin(a), cy - r * 0.32 * math.cos(a))
                for a in [i * 2 * math.pi / 5 for i in range(5)]]
        canvas.polygon(pent, ink)
        for px, py in pent:
            dx, dy = px - cx, py - cy
            canvas.line(px, py, cx + dx * 2.45, cy + dy * 2.45, 3, ink)
    elif kind == "goal":
        left, right, top, bottom = cx - r * 0.8, cx + r * 0.8, cy - r * 0.45, cy + r * 0.45
        for i in range(1, 6):
            x = left + (right - left) * i / 6
            canvas.line(x, top, x, bottom, 1.5, shade(ink, 1.8))
        for i in range(1, 3):
            y = top + (bottom - top) * i / 3
            canvas.line(left, y, right, y, 1.5, shade(ink, 1.8))
        canvas.line(left, bottom, left, top, 5, ink)
        canvas.line(left, top, right, top, 5, ink)
        canvas.line(right, top, right, bottom, 5, ink)
        canvas.disc(cx + r * 0.25, cy + r * 0.2, r * 0.18, ink)
    elif kind == "arrow":
        canvas.line(cx - r * 0.7, cy + r * 0.35, cx + r * 0.25, cy - r * 0.2, 8, ink)
        canvas.polygon([(cx + r * 0.7, cy - r * 0.45), (cx + r * 0.05, cy - r * 0.5), (cx + r * 0.42, cy + r * 0.1)], ink)
        for i in range(3):
            canvas.disc(cx - r * 0.75 + i * r * 0.22, cy + r * 0.6, 3, ink)
    elif kind == "glove":
        canvas.polygon([(cx - r * 0.45, cy + r * 0.75), (cx + r * 0.45, cy + r * 0.75), (cx + r * 0.5, cy - r * 0.05),
                        (cx - r * 0.5, cy - r * 0.05)], ink)
        for i in range(4):
            fx = cx - r * 0.36 + i * r * 0.24
            canvas.line(fx, cy - r * 0.05, fx, cy - r * 0.65 + abs(i - 1.5) * r * 0.1, r * 0.18, ink)
        canvas.line(cx - r * 0.5, cy + r * 0.1, cx - r * 0.8, cy - r * 0.25, r * 0.18, ink)
    elif kind == "whistle":
        canvas.disc(cx - r * 0.15, cy + r * 0.15, r * 0.45, ink)
        canvas.polygon([(cx - r * 0.1, cy - r * 0.3), (cx + r * 0.8, cy - r * 0.3), (cx + r * 0.8, cy + r * 0.05),
                        (cx - r * 0.1, cy + r * 0.05)], ink)
        canvas.disc(cx - r * 0.15, cy + r * 0.15, r * 0.15, (255, 255, 255))
        canvas.ring(cx - r * 0.5, cy - r * 0.45, r * 0.15, 3, ink)
    elif kind == "flag":
        canvas.line(cx - r * 0.35, cy - r * 0.75, cx - r * 0.35, cy + r * 0.75, 5, ink)
        canvas.polygon([(cx - r * 0.35, cy - r * 0.75), (cx + r * 0.6, cy - r * 0.45), (cx - r * 0.35, cy - r * 0.15)], ink)
        canvas.line(cx - r * 0.75, cy + r * 0.75, cx + r * 0.45, cy + r * 0.75, 4, ink)
    elif kind == "spot":
        canvas.disc(cx, cy + r * 0.45, r * 0.12, ink)
        canvas.ring(cx, cy - r * 0.15, r * 0.38, 4, ink)
        canvas.disc(cx, cy - r * 0.15, r * 0.14, ink)
    else:
        raise ContentError(f"unknown icon {kind!r}")


def draw_hotspot_card(colour, icon, minute, caption):
    """A 256 x 160 card: diagonal stripes in the team colour, an icon in a white disc, the minute and a caption."""
    w, h = 256, 160
    canvas = Canvas(w, h, colour)
    light = shade(colour, 1.18)
    for y in range(h):
        for x in range(w):
            if ((x + y) // 14) % 3 == 0:
                i = (y * w + x) * 3
                canvas.px[i:i + 3] = bytes(light)
    dark = shade(colour, 0.55)
    canvas.fill_rect(0, h - 16, w, h - 12, (250, 250, 250))
    canvas.fill_rect(0, h - 9, w, h - 5, dark)
    canvas.disc(66, 72, 50, (250, 250, 250))
    draw_icon(canvas, icon, 66, 72, 44, dark)
    canvas.text_centred(188, 18, minute, 6, (255, 255, 255))
    words = caption.split()
    lines, current = [], ""
    for word in words:
        if current and len(current) + 1 + len(word) > 10:
            lines.append(current)
            current = word
        else:
            current = (current + " " + word).strip()
    lines.append(current)
    for k, text in enumerate(lines[:3]):
        canvas.text_centred(188, 76 + k * 20, text, 2, (255, 255, 255))
    return canvas


def draw_portrait(initials, number, shirt, background):
    """A 128 x 128 portrait: a shirt in the team colour on a striped background, initials and number."""
    canvas = Canvas(128, 128, background)
    pale = shade(background, 0.92)
    for y in range(128):
        if (y // 8) % 2 == 0:
            canvas.fill_rect(0, y, 128, y + 1, pale)
    canvas.polygon([(26, 34), (48, 22), (57, 29), (71, 29), (80, 22), (102, 34), (118, 60), (99, 70), (92, 61),
                    (92, 122), (36, 122), (36, 61), (29, 70), (10, 60)], shirt)
    canvas.polygon([(48, 22), (57, 29), (71, 29), (80, 22), (74, 38), (54, 38)], shade(shirt, 0.7))
    ink = (255, 255, 255) if sum(shirt) < 420 else (20, 20, 30)
    canvas.text_centred(64, 52, initials, 4, ink)
    canvas.text_centred(64, 90, str(number), 2, ink)
    return canvas


def draw_final_card(colour, score, caption):
    """A 320 x 200 final card: stripes, FULL TIME, the score and a caption."""
    w, h = 320, 200
    canvas = Canvas(w, h, shade(colour, 0.8))
    for x in range(0, w, 40):
        canvas.fill_rect(x, 0, x + 20, h, colour)
    canvas.fill_rect(14, 14, w - 14, h - 14, shade(colour, 0.45))
    canvas.text_centred(w / 2, 30, "FULL TIME", 4, (255, 255, 255))
    canvas.text_centred(w / 2, 78, score, 8, (255, 224, 90))
    canvas.text_centred(w / 2, 148, caption, 2, (255, 255, 255))
    canvas.disc(44, 96, 16, (250, 250, 250))
    draw_icon(canvas, "ball", 44, 96, 14, (30, 30, 30))
    canvas.disc(w - 44, 96, 16, (250, 250, 250))
    draw_icon(canvas, "ball", w - 44, 96, 14, (30, 30, 30))
    return canvas


# --------------------------------------------------------------------------------------------------
# Narration
# --------------------------------------------------------------------------------------------------

ESPEAK_ARGS = ["-v", "en-gb", "-s", "165", "-p", "45", "-a", "140", "-g", "3"]


def speak(text, ogg_path, serial, work):
    """espeak-ng to a 22.05 kHz mono WAV, then oggenc at the lowest quality. Returns the clip's seconds."""
    wav_path = Path(work) / (Path(ogg_path).stem + ".wav")
    run([ "espeak-ng", *ESPEAK_ARGS, "-w", str(wav_path), text])
    with wave.open(str(wav_path), "rb") as w:
        seconds = w.getnframes() / w.getframerate()
        channels, rate = w.getnchannels(), w.getframerate()
        frames = w.readframes(w.getnframes())
    if w.getsampwidth() == 2 and frames:
        samples = struct.unpack(f"<{len(frames) // 2}h", frames[:len(frames) // 2 * 2])
        if max(abs(v) for v in samples) < 1000:
            raise ContentError(f"{wav_path.name}: espeak-ng produced silence for {text!r}")
    if channels != 1 or rate != 22050:
        # Another espeak-ng build may speak at another rate: oggenc resamples and downmixes.
        extra = ["--resample", "22050", "--downmix"] if channels == 2 else ["--resample", "22050"]
    else:
        extra = []
    run(["oggenc", "-Q", "-q", "-1", *extra, "-s", str(serial), "-o", str(ogg_path), str(wav_path)])
    return seconds


def run(cmd):
    try:
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    except OSError as err:
        raise ContentError(f"cannot run {cmd[0]}: {err}") from None
    if result.returncode != 0:
        raise ContentError(f"{cmd[0]} failed with status {result.returncode}: {result.stderr.decode(errors='replace').strip()}")


def clip_serial(name):
    return int(hashlib.sha256(name.encode()).hexdigest()[:8], 16) & 0x7FFFFFFF


def ogg_seconds(data, name):
    """Length of an OGG Vorbis clip: last granule position over the sample rate of the identification header."""
    if data[:4] != b"OggS":
        raise ContentError(f"{name}: not an OGG file")
    ident = data.find(b"\x01vorbis")
    if ident < 0 or ident + 16 > len(data):
        raise ContentError(f"{name}: no Vorbis identification header")
    rate = struct.unpack_from("<I", data, ident + 12)[0]
    last = data.rfind(b"OggS")
    if rate == 0 or last + 14 > len(data):
        raise ContentError(f"{name}: bad Vorbis header or truncated last page")
    granule = struct.unpack_from("<q", data, last + 6)[0]
    return granule / rate


# --------------------------------------------------------------------------------------------------
# Geometry of the walk
# --------------------------------------------------------------------------------------------------

def r3(v):
    v = round(v, 3)
    return 0.0 if v == 0 else v


def resample(curve, count, samples=6000):
    """count points along curve(t), t in [0, 1], equally spaced by arc length."""
    pts = [curve(i / samples) for i in range(samples + 1)]
    cum = [0.0]
    for a, b in zip(pts, pts[1:]):
        cum.append(cum[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    total = cum[-1]
    out, j = [], 0
    for k in range(count):
        target = total * k / (count - 1)
        while j < samples - 1 and cum[j + 1] < target:
            j += 1
        seg = cum[j + 1] - cum[j]
        t = 0.0 if seg == 0 else (target - cum[j]) / seg
        out.append((r3(pts[j][0] + (pts[j + 1][0] - pts[j][0]) * t), r3(pts[j][1] + (pts[j + 1][1] - pts[j][1]) * t)))
    return out


def path_normal(path, i):
    a = path[max(0, i - 1)]
    b = path[min(len(path) - 1, i + 1)]
    dx, dz = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dz) or 1.0
    return -dz / length, dx / length


def heading_towards(src, dst):
    """Authored heading (degrees) that turns a marker at src so that its forward axis points at dst.

    The marker's field-space turn is 360 - heading about the vertical; forward is field-space +z turned by it.
    Authored (x, z) stands at field-space (x, -z)."""
    dx, dz_field = dst[0] - src[0], -(dst[1] - src[1])
    theta = math.degrees(math.atan2(dx, dz_field))
    return int(round((360.0 - theta) % 360.0)) % 360


def near(point, others, radius):
    return any(math.hypot(point[0] - o[0], point[1] - o[1]) < radius for o in others)


def min_dist(point, others):
    return min(math.hypot(point[0] - o[0], point[1] - o[1]) for o in others)


def inside_field(p, margin=0.15):
    return abs(p[0]) <= FIELD_HALF_X - margin and abs(p[1]) <= FIELD_HALF_Z - margin


def place_free(base, obstacles, bounds_margin=0.2):
    """The first free spot on a spiral round base: at least each obstacle's radius from it, inside the field."""
    candidates = [base]
    for ring_index in range(1, 30):
        radius = 0.1 * ring_index
        for step in range(12):
            a = math.radians(step * 30)
            candidates.append((base[0] + radius * math.cos(a), base[1] + radius * math.sin(a)))
    for c in candidates:
        c = (r3(c[0]), r3(c[1]))
        if inside_field(c, bounds_margin) and all(min_dist(c, pts) >= rad for pts, rad in obstacles if pts):
            return c
    raise ContentError(f"no free place near {base}")


# --------------------------------------------------------------------------------------------------
# Match definitions (invented teams, players and moments)
# --------------------------------------------------------------------------------------------------

def m0_curve(t):
    # From near the authored z = -4.65 end, weaving across the width towards the far end.
    z = -4.65 + 9.2 * t
    x = -0.4 + 2.05 * math.sin(2 * math.pi * 1.25 * t) * (0.55 + 0.45 * t)
    return x, z


def m12_curve(t):
    # From the far end near the left corner flag, a long diagonal with two bends back across the field.
    z = 4.7 - 8.3 * t
    x = -2.5 + 4.3 * t + 1.05 * math.sin(2 * math.pi * 1.5 * t)
    return x, z


def sample_curve(t):
    # The coordinate file's walk: a gentle S from one end to the other.
    z = -4.7 + 9.0 * t
    x = 0.5 + 1.6 * math.sin(math.pi * 1.8 * t + 0.4) - 0.9 * t
    return x, z


MATCHES = [
    {
        "id": "m0",
        "curve": m0_curve,
        "points": 50,
        "team": "Harbour City",
        "opponent": "Millbrook Athletic",
        "shirt": (196, 40, 52),
        "keeper_shirt": (40, 160, 90),
        "background": (236, 230, 214),
        "players": [
            ("Aurel Penhallow", 1, (0.0, -4.75)), ("Tobin Achterberg", 2, (2.5, -3.2)),
            ("Casimir Oduya", 4, (0.9, -3.6)), ("Renzo Halvorsen", 5, (-0.9, -3.6)),
            ("Jory Blackwood", 3, (-2.5, -3.2)), ("Matteo Quillan", 8, (1.5, -1.2)),
            ("Ferris Nakamori", 6, (0.0, -1.7)), ("Oisin Delacroix", 10, (-1.5, -1.2)),
            ("Dario Vellacott", 7, (2.3, 1.4)), ("Kwabe Lindqvist", 9, (0.2, 2.0)),
            ("Sami Rautenbach", 11, (-2.3, 1.4)),
        ],
        "standalone": ("Elias Moorcroft", 19, (3.05, 0.4)),
        "hotspots": [
            {"index": 10, "minute": "12'", "title": "12' Through ball", "icon": "arrow", "caption": "THROUGH BALL",
             "colour": (38, 98, 178),
             "subtitle": "Quillan spots the gap between the centre backs and threads a through ball into the path of Lindqvist.",
             "speech": "Twelfth minute. Quillan threads a through ball for Lindqvist."},
            {"index": 21, "minute": "27'", "title": "27' Opening goal", "icon": "goal", "caption": "FAR CORNER",
             "colour": (196, 40, 52),
             "subtitle": "Lindqvist cuts inside from the left and curls a low shot into the far corner from 22 metres.",
             "speech": "Twenty seven minutes. Lindqvist curls it in!"},
            {"index": 32, "minute": "58'", "title": "58' Double save", "icon": "glove", "caption": "DOUBLE SAVE",
             "colour": (40, 140, 84),
             "subtitle": "Penhallow blocks the close-range header and recovers to smother the rebound before the striker arrives.",
             "speech": "Fifty eight minutes. Penhallow with a brilliant double save."},
            {"index": 41, "minute": "81'", "title": "81' Winning header", "icon": "flag", "caption": "NEAR POST HEADER",
             "colour": (214, 120, 30),
             "subtitle": "Moorcroft, on as a substitute, meets Vellacott's corner at the near post and glances it in.",
             "speech": "Eighty one minutes. Moorcroft heads in the winner."},
        ],
        "distances": [(15, 16.5), (27, 22.0), (37, 35.5)],
        "final": {"score": "2-1", "caption": "HARBOUR CITY WIN",
                  "title": "Full time: Harbour City 2-1 Millbrook Athletic",
                  "content": "Lindqvist's curler and a late Moorcroft header settle a tense night at Quayside Park, "
                             "after Millbrook had levelled on 64 minutes."},
    },
    {
        "id": "m12",
        "curve": m12_curve,
        "points": 45,
        "team": "Eastmoor Rovers",
        "opponent": "Kestrel Vale",
        "shirt": (30, 60, 140),
        "keeper_shirt": (236, 200, 40),
        "background": (222, 230, 238),
        "players": [
            ("Wendell Ashgrove", 1, (0.0, 4.8)), ("Piet Castellanos", 2, (-2.4, 3.3)),
            ("Hugo Varnell", 5, (-0.8, 3.6)), ("Yannick Sorensby", 6, (0.8, 3.6)),
            ("Lucan Thorsby", 3, (2.4, 3.3)), ("Nikolai Brennard", 7, (-2.6, 0.9)),
            ("Idris Calloway", 4, (-0.9, 1.3)), ("Teo Marwick", 8, (0.9, 1.3)),
            ("Bastian Oyelaran", 11, (2.6, 0.9)), ("Rafferty Kunze", 9, (-0.8, -1.7)),
            ("Cyprian Dunmore", 10, (0.8, -1.9)),
        ],
        "standalone": ("Ansel Verhoek", 14, (-3.05, -0.5)),
        "hotspots": [
            {"index": 9, "minute": "6'", "title": "6' Early press", "icon": "whistle", "caption": "HIGH PRESS",
             "colour": (120, 60, 170),
             "subtitle": "Brennard hunts down the full back, wins the ball high up the pitch and Calloway forces a corner.",
             "speech": "Sixth minute. Brennard wins the ball high up the pitch."},
            {"index": 21, "minute": "39'", "title": "39' Penalty", "icon": "spot", "caption": "PENALTY",
             "colour": (30, 60, 140),
             "subtitle": "Marwick is tripped in the box and Kunze sends the goalkeeper the wrong way from 11 metres.",
             "speech": "Thirty nine minutes. Kunze scores from the spot."},
            {"index": 32, "minute": "72'", "title": "72' Goal-line clearance", "icon": "ball", "caption": "OFF THE LINE",
             "colour": (200, 70, 60),
             "subtitle": "A scramble at the back post ends with Thorsby hooking the ball off the line with the keeper beaten.",
             "speech": "Seventy two minutes. Thorsby clears it off the line!"},
        ],
        "distances": [(15, 11.0), (27, 28.4)],
        "final": {"score": "1-0", "caption": "EASTMOOR HOLD ON",
                  "title": "Full time: Eastmoor Rovers 1-0 Kestrel Vale",
                  "content": "Kunze's penalty and Thorsby's goal-line clearance keep Eastmoor Rovers top of the table."},
    },
]

SAMPLE_COORDINATES = {
    "points": 120,
    "hotspots": [
        {"index": 28, "name": "cf-corner", "clip": "cf-corner-voice", "icon": "flag", "minute": "9'",
         "caption": "SHORT CORNER", "colour": (214, 120, 30), "title": "9' Short corner",
         "subtitle": "A short corner routine pulls the defence out of shape before the cross comes in.",
         "speech": "Ninth minute. A clever short corner."},
        {"index": 62, "name": "cf-volley", "clip": "cf-volley-voice", "icon": "ball", "minute": "44'",
         "caption": "VOLLEY", "colour": (38, 98, 178), "title": "44' Volley from the edge",
         "subtitle": "A cleared corner drops to the edge of the box and is volleyed into the top corner.",
         "speech": "Forty four minutes. What a volley!"},
        {"index": 96, "name": "cf-save", "clip": "cf-save-voice", "icon": "glove", "minute": "88'",
         "caption": "LATE SAVE", "colour": (40, 140, 84), "title": "88' Fingertip save",
         "subtitle": "The goalkeeper tips a curling free kick round the post to keep the lead.",
         "speech": "Eighty eight minutes. A fingertip save keeps the lead."},
    ],
    "players": [
        ("p2", "Marek Tallis", (-2.4, -2.6), 180), ("p3", "Joss Fenwright", (2.3, -2.9), 180),
        ("p5", "Arvo Lindell", (-1.2, -0.8), 170), ("p7", "Cato Brisbane", (2.2, 0.6), 200),
        ("p9", "Ruben Halloway", (-0.2, 2.6), 180), ("p10", "Eamon Stroud", (-2.3, 1.9), 160),
        ("p11", "Levi Ocampo", (2.5, 3.1), 190),
    ],
    "markings": [(40, 12.0), (75, 18.5), (105, 30.0)],
    "shirt": (120, 30, 40),
    "background": (232, 226, 218),
}


def initials(name):
    parts = name.split()
    return (parts[0][0] + parts[-1][0]).upper()


# --------------------------------------------------------------------------------------------------
# Building
# --------------------------------------------------------------------------------------------------

class Builder:
    def __init__(self, stage, work):
        self.stage = Path(stage)
        self.work = Path(work)
        self.content = self.stage / "content"
        self.files = {}  # content-relative path -> bytes
        self.assets = []
        self.clip_seconds = {}  # path -> seconds of the spoken WAV
        self.summary = {}

    def put(self, rel, data):
        if rel in self.files:
            raise ContentError(f"{rel}: written twice")
        self.files[rel] = data
        path = self.content / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)

    def put_json(self, rel, obj):
        self.put(rel, dump_json(obj))

    def add_asset(self, key, labels, kind, file, deps):
        self.assets.append({"key": key, "labels": labels, "type": kind, "file": file, "dependencies": deps})

    def build_field(self):
        data, size = draw_pitch()
        self.put("field/pitch.png", data)
        self.add_asset("field", [], "Texture", "field/pitch.png", [])
        self.summary["field"] = size

    def build_match(self, plan, rng):
        mid = plan["id"]
        path = resample(plan["curve"], plan["points"])
        self.put_json(f"{mid}/arrows.json", {"arrowDatas": [{"x": x, "y": ARROW_Y, "z": z} for x, z in path]})
        self.add_asset(f"{mid}arrow", [mid], "ArrowsData", f"{mid}/arrows.json", [])
        summary = {"first": path[0], "last": path[-1], "points": len(path), "hotspots": []}

        markers, triggers = [], []
        for n, hs in enumerate(plan["hotspots"], start=1):
            i = hs["index"]
            p = path[i]
            nx, nz = path_normal(path, i)
            for side in ((1, -1) if n % 2 else (-1, 1)):
                marker = (r3(p[0] + side * 0.55 * nx), r3(p[1] + side * 0.55 * nz))
                if inside_field(marker, 0.25) and min_dist(marker, path) >= 0.4:
                    break
            else:
                raise ContentError(f"{mid} hotspot {n}: no room for the marker beside path point {i}")
            trigger = (r3(p[0] + side * 0.1 * nx), r3(p[1] + side * 0.1 * nz))
            markers.append(marker)
            triggers.append(trigger)
            card = draw_hotspot_card(hs["colour"], hs["icon"], hs["minute"], hs["caption"])
            png_rel, ogg_rel = f"{mid}/hotspot-{n}.png", f"{mid}/hotspot-{n}.ogg"
            self.put(png_rel, card.png())
            ogg_path = self.content / ogg_rel
            seconds = speak(hs["speech"], ogg_path, clip_serial(ogg_rel), self.work)
            self.files[ogg_rel] = ogg_path.read_bytes()
            self.clip_seconds[ogg_rel] = seconds
            record = {
                "hotspotSprite": {"texture": png_rel, "textureRect": [0, 0, card.w, card.h], "rect": [card.w, card.h]},
                "title": hs["title"], "subtitle": hs["subtitle"],
                "x": marker[0], "z": marker[1], "xTrigger": trigger[0], "zTrigger": trigger[1],
                "yRotation": heading_towards(marker, trigger), "audioClip": ogg_rel,
            }
            self.put_json(f"{mid}/hotspot-{n}.json", record)
            self.add_asset(f"{mid}/hotspot/{n}", ["hotspot", mid], "HotspotData", f"{mid}/hotspot-{n}.json",
                           [png_rel, ogg_rel])
            summary["hotspots"].append({"title": hs["title"], "trigger": trigger, "marker": marker,
                                        "path_index": i, "seconds": round(seconds, 2)})

        labels = []
        for k, (i, metres) in enumerate(plan["distances"]):
            p = path[i]
            nx, nz = path_normal(path, i)
            for side in ((-1, 1) if k % 2 else (1, -1)):
                spot = (r3(p[0] + side * 0.5 * nx), r3(p[1] + side * 0.5 * nz))
                if inside_field(spot, 0.25) and min_dist(spot, path) >= 0.35 and not near(spot, markers, 0.5):
                    break
            else:
                raise ContentError(f"{mid} distance label {k + 1}: no room beside path point {i}")
            ahead = path[min(len(path) - 1, i + 1)]
            labels.append({"distance": metres, "x": spot[0], "y": 0, "z": spot[1],
                           "yRotation": heading_towards(p, ahead)})
        self.put_json(f"{mid}/distances.json", {"distanceDatas": labels})
        self.add_asset(f"{mid}distance", [mid], "DistancesData", f"{mid}/distances.json", [])
        label_points = [(d["x"], d["z"]) for d in labels]

        # Portraits: eleven in one atlas (4 x 3 blocks of 128 px), the twelfth standalone.
        cols, rows, cell = 4, 3, 128
        atlas = Canvas(cols * cell, rows * cell, (0, 0, 0))
        placed = []
        players = []
        for slot, (name, number, base) in enumerate(plan["players"]):
            shirt = plan["keeper_shirt"] if number == 1 else plan["shirt"]
            portrait = draw_portrait(initials(name), number, shirt, plan["background"])
            c, r = slot % cols, slot // cols
            atlas.paste(portrait, c * cell, r * cell)
            rect = [c * cell, (rows - 1 - r) * cell, cell, cell]  # origin at the atlas's bottom-left corner
            jitter = (base[0] + rng.uniform(-0.05, 0.05), base[1] + rng.uniform(-0.05, 0.05))
            pos = place_free(jitter, [(path, 0.45), (markers, 0.5), (triggers, 0.45), (label_points, 0.4), (placed, 0.5)])
            placed.append(pos)
            players.append((name, {"texture": f"{mid}/players.png", "textureRect": rect, "rect": [cell, cell]}, pos))
        # The atlas's last block stays empty: fill it with the background so the picture has no black hole.
        atlas.fill_rect(3 * cell, 2 * cell, 4 * cell, 3 * cell, plan["background"])
        self.put(f"{mid}/players.png", atlas.png())

        name, number, base = plan["standalone"]
        portrait = draw_portrait(initials(name), number, plan["shirt"], plan["background"])
        self.put(f"{mid}/player-12.png", portrait.png())
        pos = place_free(base, [(path, 0.45), (markers, 0.5), (triggers, 0.45), (label_points, 0.4), (placed, 0.5)])
        placed.append(pos)
        players.append((name, {"texture": f"{mid}/player-12.png"}, pos))  # rect and textureRect by default

        for n, (name, sprite, pos) in enumerate(players, start=1):
            self.put_json(f"{mid}/player-{n}.json", {"playerName": name, "playerImage": sprite, "x": pos[0], "z": pos[1]})
            self.add_asset(f"{mid}/player/{n}", ["player", mid], "PlayerData", f"{mid}/player-{n}.json",
                           [sprite["texture"]])

        final = plan["final"]
        card = draw_final_card(plan["shirt"], final["score"], final["caption"])
        self.put(f"{mid}/finalcard.png", card.png())
        self.put_json(f"{mid}/finalcard.json", {
            "finalCardSprite": {"texture": f"{mid}/finalcard.png", "textureRect": [0, 0, card.w, card.h]},
            "title": final["title"], "content": final["content"]})
        self.add_asset(f"{mid}finalcard", [mid], "FinalCardData", f"{mid}/finalcard.json", [f"{mid}/finalcard.png"])
        summary["players"] = len(players)
        summary["distances"] = [d["distance"] for d in labels]
        self.summary[mid] = summary

    def build_catalog(self):
        files = []
        for rel in sorted(self.files):
            data = self.files[rel]
            files.append({"path": rel, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
        catalog = {"format": CATALOG_FORMAT, "files": files, "assets": self.assets}
        (self.content / "catalog.json").write_bytes(dump_json(catalog))

    def build_coordinates(self):
        plan = SAMPLE_COORDINATES
        resources = self.stage / "resources"
        (resources / "pictures").mkdir(parents=True, exist_ok=True)
        (resources / "audio").mkdir(parents=True, exist_ok=True)
        textures, clips = {}, {}
        path = resample(sample_curve, plan["points"])

        def entry(**values):
            base = {"x": 0.0, "y": 0.0, "z": 0.0, "dotted": False, "rotatex": 0.0, "rotatey": 0.0, "rotatez": 0.0,
                    "height": 0.0, "width": 0.0, "hotspot": False, "imageURL": "", "audio_url": "", "playerName": "",
                    "title": "", "subtitle": "", "distance": 0.0, "message": "", "isMark": False, "marking": 0}
            base.update(values)
            return base

        arrows = [{"x": x, "y": 0.0, "z": z, "dotted": False, "rotatex": 0.0, "rotatey": 0.0, "rotatez": 0.0,
                   "isMark": k % 6 == 0, "marking": 0} for k, (x, z) in enumerate(path)]
        hotspots, hotspot_points = [], []
        summary = {"first": path[0], "points": len(path), "hotspots": [], "players": [], "markings": []}
        for hs in plan["hotspots"]:
            i = hs["index"]
            nx, nz = path_normal(path, i)
            p = (r3(path[i][0] + 0.15 * nx), r3(path[i][1] + 0.15 * nz))
            hotspot_points.append(p)
            card = draw_hotspot_card(hs["colour"], hs["icon"], hs["minute"], hs["caption"])
            (resources / "pictures" / f"{hs['name']}.png").write_bytes(card.png())
            textures[hs["name"]] = f"pictures/{hs['name']}.png"
            seconds = speak(hs["speech"], resources / "audio" / f"{hs['clip']}.ogg", clip_serial(hs["clip"]), self.work)
            self.clip_seconds["resources/audio/" + hs["clip"] + ".ogg"] = seconds
            clips[hs["clip"]] = f"audio/{hs['clip']}.ogg"
            ahead = path[min(len(path) - 1, i + 3)]
            hotspots.append(entry(x=p[0], z=p[1], rotatey=float(heading_towards(p, ahead)), hotspot=True,
                                  imageURL=f"{hs['name']}.png", audio_url=f"{hs['clip']}.ogg",
                                  title=hs["title"], subtitle=hs["subtitle"], height=1.0, width=1.6))
            summary["hotspots"].append({"title": hs["title"], "at": p, "path_index": i, "seconds": round(seconds, 2)})

        images, placed = [], []
        marking_points = []
        for k, (i, metres) in enumerate(plan["markings"]):
            nx, nz = path_normal(path, i)
            side = 1 if k % 2 == 0 else -1
            p = (r3(path[i][0] + side * 0.45 * nx), r3(path[i][1] + side * 0.45 * nz))
            marking_points.append(p)
        for pid, name, base, heading in plan["players"]:
            pos = place_free(base, [(path, 0.45), (hotspot_points, 0.5), (marking_points, 0.4), (placed, 0.5)])
            placed.append(pos)
            number = int(pid[1:])
            portrait = draw_portrait(initials(name), number, plan["shirt"], plan["background"])
            (resources / "pictures" / f"{pid}.png").write_bytes(portrait.png())
            textures[pid] = f"pictures/{pid}.png"
            images.append(entry(x=pos[0], y=0.1, z=pos[1], rotatey=float(heading), imageURL=f"{pid}.png",
                                playerName=name, height=0.5, width=0.5))
            summary["players"].append({"imageURL": f"{pid}.png", "at": pos})
        # Distance markings sit between player frames so that each has an entry after it; entries that no
        # placer takes (a player circle, a name tag, a hotspot-flagged picture) are mixed in, one of them last.
        markings = [entry(x=p[0], z=p[1], imageURL=f"marking-{int(metres)}.png", distance=metres, marking=int(metres))
                    for p, (_, metres) in zip(marking_points, plan["markings"])]
        summary["markings"] = [{"distance": m["distance"], "at": (m["x"], m["z"])} for m in markings]
        skipped = [
            entry(x=placed[3][0], z=placed[3][1], imageURL="player-circle.png", width=0.6, height=0.6),
            entry(x=hotspot_points[1][0], z=hotspot_points[1][1], hotspot=True, imageURL="p9.png",
                  playerName="Ruben Halloway", message="hotspot picture, not a player frame"),
            entry(x=placed[3][0], y=0.1, z=placed[3][1], imageURL="p7-nametag.png", playerName="Cato Brisbane"),
        ]
        image_coordinates = [images[0], markings[0], images[1], skipped[0], images[2], markings[1], images[3],
                             images[4], skipped[1], markings[2], images[5], images[6], skipped[2]]
        document = {
            "elements": {"description": {"title": "Sample walk: Northgate 1-1 Ferrybridge",
                                         "subtitle": "An invented match for trying the coordinate-file pipeline"}},
            "arrow_coordinates": arrows,
            "image_coordinates": image_coordinates,
            "hotspotasset": hotspots,
        }
        (self.stage / "coordinates").mkdir(parents=True, exist_ok=True)
        (self.stage / "coordinates" / "sample.json").write_bytes(dump_json(document))
        index = {"textures": dict(sorted(textures.items())), "clips": dict(sorted(clips.items()))}
        (resources / "index.generated.json").write_bytes(dump_json(index))
        self.summary["coordinates"] = summary


def dump_json(obj):
    """Indented JSON in which every object or array that fits on a line of 110 characters stays on one line."""

    def form(v, depth):
        flat = json.dumps(v, ensure_ascii=False, separators=(", ", ": "))
        if not isinstance(v, (dict, list)) or len(flat) + 2 * depth <= 110:
            return flat
        pad = "  " * (depth + 1)
        if isinstance(v, dict):
            items = [f"{pad}{json.dumps(k, ensure_ascii=False)}: {form(x, depth + 1)}" for k, x in v.items()]
            return "{\n" + ",\n".join(items) + "\n" + "  " * depth + "}"
        items = [pad + form(x, depth + 1) for x in v]
        return "[\n" + ",\n".join(items) + "\n" + "  " * depth + "]"

    return (form(obj, 0) + "\n").encode("utf-8")


# --------------------------------------------------------------------------------------------------
# Checking
# --------------------------------------------------------------------------------------------------

SHA_RE = re.compile(r"^[0-9a-f]{64}$")


def safe_relative(path):
    if not isinstance(path, str) or path == "":
        return False
    if "\\" in path or "\0" in path or path.startswith("/") or re.match(r"^[A-Za-z]:", path):
        return False
    return all(seg not in ("", ".", "..") for seg in path.split("/"))


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


class Checker:
    def __init__(self, root, sample):
        self.root = Path(root)
        self.sample = sample
        self.problems = []
        self.pngs = {}
        self.records = {}

    def fail(self, msg):
        self.problems.append(msg)

    def load_json(self, rel):
        name = f"{self.root / rel}"
        try:
            text = (self.root / rel).read_bytes().decode("utf-8")
        except (OSError, UnicodeDecodeError) as err:
            self.fail(f"{name}: cannot read ({err})")
            return None
        try:
            return json.loads(text)
        except json.JSONDecodeError as err:
            self.fail(f"{name}: line {err.lineno}, column {err.colno}: {err.msg}")
            return None

    def run(self):
        catalog = self.load_json("catalog.json")
        if catalog is None:
            return self.problems
        where = f"{self.root / 'catalog.json'}"
        if not isinstance(catalog, dict):
            self.fail(f"{where}: top level is not an object")
            return self.problems
        if catalog.get("format") != CATALOG_FORMAT:
            self.fail(f"{where}: format is {catalog.get('format')!r}, expected {CATALOG_FORMAT!r}")
        listed = {}
        files = catalog.get("files")
        if not isinstance(files, list):
            self.fail(f"{where}: 'files' is not an array")
            files = []
        for n, f in enumerate(files):
            tag = f"{where}: files[{n}]"
            if not isinstance(f, dict):
                self.fail(f"{tag}: not an object")
                continue
            path, size, digest = f.get("path"), f.get("size"), f.get("sha256")
            if not safe_relative(path):
                self.fail(f"{tag}: unsafe or missing path {path!r}")
                continue
            if path in listed:
                self.fail(f"{tag}: {path} is listed twice")
            if path == "catalog.json":
                self.fail(f"{tag}: the catalog must not list itself")
            if not isinstance(size, int) or isinstance(size, bool) or size < 0:
                self.fail(f"{tag}: size {size!r} is not a whole number of bytes")
            if not isinstance(digest, str) or not SHA_RE.match(digest):
                self.fail(f"{tag}: sha256 {digest!r} is not 64 lowercase hex digits")
            listed[path] = f
            try:
                data = (self.root / path).read_bytes()
            except OSError as err:
                self.fail(f"{tag}: {path} cannot be read ({err})")
                continue
            if len(data) != size:
                self.fail(f"{tag}: {path} has {len(data)} bytes, catalog says {size}")
            actual = hashlib.sha256(data).hexdigest()
            if actual != digest:
                self.fail(f"{tag}: {path} has SHA-256 {actual}, catalog says {digest}")
            if path.endswith(".png"):
                try:
                    self.pngs[path] = read_png_info(data, path)
                except ContentError as err:
                    self.fail(str(err))
            elif path.endswith(".ogg"):
                try:
                    seconds = ogg_seconds(data, path)
                    if self.sample and not 2.0 <= seconds <= 5.0:
                        self.fail(f"{path}: clip lasts {seconds:.2f} s, expected 2 to 5 s")
                except ContentError as err:
                    self.fail(str(err))

        assets = catalog.get("assets")
        if not isinstance(assets, list):
            self.fail(f"{where}: 'assets' is not an array")
            assets = []
        keys = set()
        used = set()
        good_assets = []
        for n, a in enumerate(assets):
            tag = f"{where}: assets[{n}]"
            if not isinstance(a, dict):
                self.fail(f"{tag}: not an object")
                continue
            key, labels, kind, file, deps = (a.get("key"), a.get("labels"), a.get("type"), a.get("file"),
                                             a.get("dependencies"))
            if not isinstance(key, str) or key == "":
                self.fail(f"{tag}: key {key!r} is not a non-empty text")
                continue
            tag = f"{where}: asset {key!r}"
            if key in keys:
                self.fail(f"{tag}: key used twice")
            keys.add(key)
            if not isinstance(labels, list) or not all(isinstance(x, str) for x in labels):
                self.fail(f"{tag}: labels must be an array of texts")
                labels = []
            if kind not in KNOWN_TYPES:
                self.fail(f"{tag}: unknown type {kind!r}")
            if not isinstance(deps, list) or not all(isinstance(x, str) for x in deps):
                self.fail(f"{tag}: dependencies must be an array of texts")
                deps = []
            for named in [file] + deps:
                if named not in listed:
                    self.fail(f"{tag}: {named!r} is not listed under files")
                used.add(named)
            good_assets.append({"key": key, "labels": labels, "type": kind, "file": file, "deps": deps})
        if self.sample:
            on_disk = {p.relative_to(self.root).as_posix() for p in self.root.rglob("*") if p.is_file()}
            for extra in sorted(on_disk - set(listed) - {"catalog.json"}):
                self.fail(f"{self.root}: {extra} is on disk but not in the catalog")
            for unused in sorted(set(listed) - used):
                self.fail(f"{where}: {unused} is listed but no asset names it")

        for a in good_assets:
            if a["file"] in listed:
                self.check_record(a)
        self.check_matches(good_assets)
        return self.problems

    def sprite(self, value, tag, deps):
        if not isinstance(value, dict):
            self.fail(f"{tag}: sprite is not an object")
            return
        texture = value.get("texture")
        if texture not in deps:
            self.fail(f"{tag}: sprite texture {texture!r} is not a dependency of the asset")
        size = self.pngs.get(texture)
        if size is None:
            self.fail(f"{tag}: sprite texture {texture!r} is not a readable PNG of the catalog")
            return
        tw, th = size
        rect = value.get("textureRect", [0, 0, tw, th])
        if not (isinstance(rect, list) and len(rect) == 4 and all(is_number(v) for v in rect)):
            self.fail(f"{tag}: textureRect {rect!r} is not four numbers")
            return
        x, y, w, h = rect
        if w <= 0 or h <= 0 or x < 0 or y < 0 or x + w > tw or y + h > th:
            self.fail(f"{tag}: textureRect {rect} does not lie inside the {tw} x {th} texture {texture}")
        own = value.get("rect", [w, h])
        if not (isinstance(own, list) and len(own) == 2 and all(is_number(v) for v in own)):
            self.fail(f"{tag}: rect {own!r} is not two numbers")
        elif own != [w, h]:
            self.fail(f"{tag}: rect {own} differs from the textureRect size (portraits copy pixels block for block)")

    def fields(self, rec, tag, plan):
        ok = True
        for name, kind in plan.items():
            v = rec.get(name)
            if (kind == "number" and not is_number(v)) or (kind == "text" and not isinstance(v, str)):
                self.fail(f"{tag}: field {name!r} must be a {kind}, found {v!r}")
                ok = False
        return ok

    def check_record(self, a):
        """Checks the record of one asset; only a record without problems is kept for the later checks."""
        before = len(self.problems)
        rec = self._check_record(a)
        if rec is not None and len(self.problems) == before:
            self.records[a["key"]] = rec

    def _check_record(self, a):
        kind, rel, deps = a["type"], a["file"], a["deps"]
        tag = f"{self.root / rel}"
        if kind == "Texture":
            if rel not in self.pngs:
                self.fail(f"{tag}: a Texture asset must name a readable PNG")
            return
        rec = self.load_json(rel)
        if rec is None:
            return
        if not isinstance(rec, dict):
            self.fail(f"{tag}: record is not a JSON object")
            return None
        if kind == "ArrowsData":
            pts = rec.get("arrowDatas")
            if not isinstance(pts, list) or len(pts) < 3:
                self.fail(f"{tag}: arrowDatas must be an array of at least 3 points")
                return None
            for i, p in enumerate(pts):
                if not isinstance(p, dict) or not all(is_number(p.get(k)) for k in ("x", "y", "z")):
                    self.fail(f"{tag}: arrowDatas[{i}] needs numbers x, y, z")
        elif kind == "DistancesData":
            items = rec.get("distanceDatas")
            if not isinstance(items, list):
                self.fail(f"{tag}: distanceDatas must be an array")
                return None
            for i, d in enumerate(items):
                if not isinstance(d, dict):
                    self.fail(f"{tag}: distanceDatas[{i}] is not an object")
                    continue
                self.fields(d, f"{tag}: distanceDatas[{i}]",
                            {"distance": "number", "x": "number", "y": "number", "z": "number", "yRotation": "number"})
        elif kind == "FinalCardData":
            self.fields(rec, tag, {"title": "text", "content": "text"})
            self.sprite(rec.get("finalCardSprite"), tag, deps)
        elif kind == "HotspotData":
            self.fields(rec, tag, {"title": "text", "subtitle": "text", "x": "number", "z": "number",
                                   "xTrigger": "number", "zTrigger": "number", "yRotation": "number",
                                   "audioClip": "text"})
            self.sprite(rec.get("hotspotSprite"), tag, deps)
            clip = rec.get("audioClip")
            if clip not in deps:
                self.fail(f"{tag}: audioClip {clip!r} is not a dependency of the asset")
        elif kind == "PlayerData":
            self.fields(rec, tag, {"playerName": "text", "x": "number", "z": "number"})
            self.sprite(rec.get("playerImage"), tag, deps)
        return rec

    def carrying(self, assets, *keys):
        return [a for a in assets if all(k == a["key"] or k in a["labels"] for k in keys)]

    def check_matches(self, assets):
        where = f"{self.root / 'catalog.json'}"
        matches = [a["key"][:-len("arrow")] for a in assets if a["type"] == "ArrowsData" and a["key"].endswith("arrow")]
        if not matches:
            self.fail(f"{where}: no ArrowsData asset with a key of the form <match>arrow")
        for a in assets:
            if a["type"] == "ArrowsData" and not a["key"].endswith("arrow"):
                self.fail(f"{where}: ArrowsData asset {a['key']!r} does not follow the key <match>arrow")
        for m in matches:
            for suffix, kind in (("arrow", "ArrowsData"), ("distance", "DistancesData"), ("finalcard", "FinalCardData")):
                found = self.carrying(assets, m + suffix)
                if not found:
                    self.fail(f"{where}: match {m}: no asset carries the key {m + suffix}")
                    continue
                first = found[0]
                if first["type"] != kind:
                    self.fail(f"{where}: match {m}: the key {m + suffix} loads a {first['type']}, expected {kind}")
                if first["labels"] != [m]:
                    self.fail(f"{where}: match {m}: asset {first['key']} has labels {first['labels']}, expected [{m!r}]")
            for label, kind in (("hotspot", "HotspotData"), ("player", "PlayerData")):
                found = [a for a in self.carrying(assets, label, m) if a["type"] == kind]
                if not found:
                    self.fail(f"{where}: match {m}: no {kind} carries both {label!r} and {m!r}")
                for a in self.carrying(assets, label, m):
                    if a["type"] != kind:
                        self.fail(f"{where}: match {m}: asset {a['key']} carries {label!r} but is a {a['type']}")
            if self.sample:
                try:
                    self.check_sample_match(m, assets)
                except (KeyError, TypeError, ValueError, AttributeError) as err:
                    self.fail(f"{self.root}: match {m}: malformed record ({err!r})")

    def check_sample_match(self, m, assets):
        tag = f"{self.root}: match {m}"
        arrows = self.records.get(m + "arrow")
        if arrows is None:
            return
        pts = [(p["x"], p["z"]) for p in arrows.get("arrowDatas", []) if isinstance(p, dict)]
        if len(pts) < 40:
            self.fail(f"{tag}: the arrow path has {len(pts)} points, at least 40 expected")
        for i, (a, b) in enumerate(zip(pts, pts[1:])):
            d = math.hypot(b[0] - a[0], b[1] - a[1])
            if not 0.25 <= d <= 0.35:
                self.fail(f"{tag}: path points {i} and {i + 1} are {d:.3f} apart, expected 0.25 to 0.35")
        for i, p in enumerate(arrows.get("arrowDatas", [])):
            if not inside_field((p["x"], p["z"]), 0.1):
                self.fail(f"{tag}: path point {i} ({p['x']}, {p['z']}) lies off the field")
            if abs(p["y"] - ARROW_Y) > 0.02:
                self.fail(f"{tag}: path point {i} has height {p['y']}, expected about {ARROW_Y}")
        if pts and min(FIELD_HALF_Z - abs(pts[0][1]), FIELD_HALF_X - abs(pts[0][0])) > 1.0:
            self.fail(f"{tag}: the path starts at {pts[0]}, not near an end of the field")
        hotspots = [a for a in self.carrying(assets, "hotspot", m) if a["type"] == "HotspotData"]
        if len(hotspots) < 3:
            self.fail(f"{tag}: {len(hotspots)} hotspots, at least 3 expected")
        for a in hotspots:
            rec = self.records.get(a["key"])
            if rec is None or not pts:
                continue
            trig = (rec["xTrigger"], rec["zTrigger"])
            if min_dist(trig, pts) > 0.3:
                self.fail(f"{tag}: hotspot {a['key']} trigger {trig} is {min_dist(trig, pts):.2f} from the path")
            if near(trig, pts[:3], 0.6):
                self.fail(f"{tag}: hotspot {a['key']} trigger {trig} is within 0.6 of the first three path points")
            if not inside_field((rec["x"], rec["z"])):
                self.fail(f"{tag}: hotspot {a['key']} marker lies off the field")
        players = [a for a in self.carrying(assets, "player", m) if a["type"] == "PlayerData"]
        textures = [self.records[a["key"]]["playerImage"]["texture"] for a in players if a["key"] in self.records]
        biggest = max((textures.count(t) for t in set(textures)), default=0)
        if len(players) < 12 or biggest < 11 or len(set(textures)) < 2:
            self.fail(f"{tag}: expected at least 11 portraits in one atlas plus a standalone one "
                      f"({len(players)} players, {biggest} in the largest atlas)")
        for a in players:
            rec = self.records.get(a["key"])
            if rec is not None and not inside_field((rec["x"], rec["z"])):
                self.fail(f"{tag}: player {a['key']} stands off the field")
        distances = self.records.get(m + "distance")
        if distances is not None and not 2 <= len(distances.get("distanceDatas", [])) <= 4:
            self.fail(f"{tag}: {len(distances.get('distanceDatas', []))} distance labels, expected 2 to 4")


def check_coordinates(stage):
    """The sample coordinate file against the rules of the coordinate-file pipeline and the resources made."""
    problems = []
    path = Path(stage) / "coordinates" / "sample.json"
    doc = json.loads(path.read_text(encoding="utf-8"))
    index = json.loads((Path(stage) / "resources" / "index.generated.json").read_text(encoding="utf-8"))
    arrows = doc["arrow_coordinates"]
    pts = [(a["x"], a["z"]) for a in arrows]
    if len(pts) < 100:
        problems.append(f"{path}: {len(pts)} arrow coordinates, at least 100 expected")
    for i, (a, b) in enumerate(zip(pts, pts[1:])):
        if not 0.05 <= math.hypot(b[0] - a[0], b[1] - a[1]) <= 0.15:
            problems.append(f"{path}: arrow coordinates {i} and {i + 1} are not densely spaced")
    if any(not inside_field(p, 0.1) for p in pts):
        problems.append(f"{path}: an arrow coordinate lies off the field")

    def resource(text):
        return text.split(".", 1)[0]

    for n, h in enumerate(doc["hotspotasset"]):
        if resource(h["imageURL"]) not in index["textures"]:
            problems.append(f"{path}: hotspotasset[{n}] picture {h['imageURL']} was not generated")
        if resource(h["audio_url"]) not in index["clips"]:
            problems.append(f"{path}: hotspotasset[{n}] clip {h['audio_url']} was not generated")
        if min_dist((h["x"], h["z"]), pts) > 0.3 or near((h["x"], h["z"]), pts[:3], 0.6):
            problems.append(f"{path}: hotspotasset[{n}] does not stand beside the walk")
    if len(doc["hotspotasset"]) != 3:
        problems.append(f"{path}: {len(doc['hotspotasset'])} hotspots, expected 3")
    images = doc["image_coordinates"]

    def is_player(e):
        return not e["hotspot"] and not any(f in e["imageURL"] for f in ("player-circle", "marking-", "-nametag"))

    players = [e for e in images if is_player(e)]
    if len(players) < 6:
        problems.append(f"{path}: {len(players)} player frames, at least 6 expected")
    for e in players:
        if resource(e["imageURL"]) not in index["textures"]:
            problems.append(f"{path}: player picture {e['imageURL']} was not generated")
    labelled = [i for i, e in enumerate(images) if "marking-" in e["imageURL"] and i + 1 < len(images)]
    if not 2 <= len(labelled) <= 3:
        problems.append(f"{path}: {len(labelled)} distance markings with an entry after them, expected 2 or 3")
    urls = [e["imageURL"] for e in images]
    if "player-circle.png" not in urls or "p7-nametag.png" not in urls or not any(e["hotspot"] for e in images):
        problems.append(f"{path}: the entries that placers skip are missing")
    for kind, table in (("textures", index["textures"]), ("clips", index["clips"])):
        for name, rel in table.items():
            if not (Path(stage) / "resources" / rel).is_file():
                problems.append(f"index.generated.json: {kind} {name} names missing file {rel}")
    if set(index["textures"]) & set(index["clips"]):
        problems.append("index.generated.json: a name is both a texture and a clip")
    return problems


def check_matches_differ(stage):
    a = json.loads((Path(stage) / "content" / "m0" / "arrows.json").read_text())
    b = json.loads((Path(stage) / "content" / "m12" / "arrows.json").read_text())
    return [] if a != b else ["m0 and m12 share the same arrow path"]


# --------------------------------------------------------------------------------------------------
# Main
# --------------------------------------------------------------------------------------------------

def install(stage, data):
    """Replaces the generated parts of data/ with the staged ones; files of others are left alone."""
    data = Path(data)
    content = data / "content"
    if content.exists():
        shutil.rmtree(content)
    shutil.copytree(stage / "content", content)
    resources = data / "resources"
    old_index = resources / "index.generated.json"
    if old_index.is_file():
        try:
            old = json.loads(old_index.read_text(encoding="utf-8"))
            for rel in list(old.get("textures", {}).values()) + list(old.get("clips", {}).values()):
                if safe_relative(rel) and (resources / rel).is_file():
                    (resources / rel).unlink()
        except (json.JSONDecodeError, AttributeError):
            pass
    for sub in ("pictures", "audio"):
        (resources / sub).mkdir(parents=True, exist_ok=True)
        for f in sorted((stage / "resources" / sub).iterdir()):
            shutil.copyfile(f, resources / sub / f.name)
    shutil.copyfile(stage / "resources" / "index.generated.json", old_index)
    (data / "coordinates").mkdir(parents=True, exist_ok=True)
    shutil.copyfile(stage / "coordinates" / "sample.json", data / "coordinates" / "sample.json")


def fmt_point(p):
    return f"({p[0]:g}, {p[1]:g})"


def print_summary(builder, data):
    s = builder.summary
    print(f"field/pitch.png: {s['field'][0]} x {s['field'][1]} px")
    for mid in ("m0", "m12"):
        m = s[mid]
        print(f"{mid}: {m['points']} path points from {fmt_point(m['first'])} to {fmt_point(m['last'])}, "
              f"{m['players']} players, distance labels {m['distances']}")
        for h in m["hotspots"]:
            print(f"  {h['title']}: trigger {fmt_point(h['trigger'])} at path point {h['path_index']}, "
                  f"marker {fmt_point(h['marker'])}, narration {h['seconds']} s")
    c = s["coordinates"]
    print(f"coordinates/sample.json: {c['points']} path points from {fmt_point(c['first'])}")
    for h in c["hotspots"]:
        print(f"  {h['title']}: at {fmt_point(h['at'])} by path point {h['path_index']}, narration {h['seconds']} s")
    total = sum(f.stat().st_size for sub in ("content", "resources", "coordinates")
                for f in (Path(data) / sub).rglob("*") if f.is_file())
    print(f"data/ generated parts: {total} bytes")


def generate(data):
    for tool in ("espeak-ng", "oggenc"):
        if shutil.which(tool) is None:
            print(f"error: {tool} is not installed (scripts/setup.sh installs it)", file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory(prefix="pw-sample-") as tmp:
        stage, work = Path(tmp) / "stage", Path(tmp) / "work"
        stage.mkdir()
        work.mkdir()
        builder = Builder(stage, work)
        try:
            rng = random.Random(SEED)
            builder.build_field()
            for plan in MATCHES:
                builder.build_match(plan, rng)
            builder.build_catalog()
            builder.build_coordinates()
        except ContentError as err:
            print(f"error: {err}", file=sys.stderr)
            return 1
        problems = Checker(stage / "content", sample=True).run()
        problems += check_coordinates(stage)
        problems += check_matches_differ(stage)
        for rel, seconds in builder.clip_seconds.items():
            if not 2.0 <= seconds <= 5.0:
                problems.append(f"{rel}: narration lasts {seconds:.2f} s, expected 2 to 5 s")
        if problems:
            for p in problems:
                print(f"error: {p}", file=sys.stderr)
            print(f"error: {len(problems)} problem(s); {data} left unchanged", file=sys.stderr)
            return 1
        install(stage, data)
    print_summary(builder, data)
    return 0


def main(argv=None):
    default_data = Path(__file__).resolve().parent.parent / "data"
    parser = argparse.ArgumentParser(description="Build pitchwalk's sample content, or check a content root.")
    parser.add_argument("--data", type=Path, default=default_data, help=f"data folder to write (default {default_data})")
    parser.add_argument("--check", type=Path, metavar="ROOT", help="verify the content root ROOT and exit")
    parser.add_argument("--sample", action="store_true", help="with --check: also apply the sample content's rules")
    args = parser.parse_args(argv)
    if args.check is not None:
        if not (args.check / "catalog.json").is_file():
            print(f"error: {args.check / 'catalog.json'}: no such file", file=sys.stderr)
            return 1
        problems = Checker(args.check, args.sample).run()
        for p in problems:
            print(f"error: {p}", file=sys.stderr)
        if problems:
            print(f"{args.check}: {len(problems)} problem(s)", file=sys.stderr)
            return 1
        print(f"{args.check}: catalog OK")
        return 0
    if args.sample:
        parser.error("--sample needs --check ROOT")
    return generate(args.data)


if __name__ == "__main__":
    sys.exit(main())
