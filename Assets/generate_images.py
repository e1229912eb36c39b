#!/usr/bin/env python3
"""Draws the panel's images reproducibly (standard library only) into images/.

Lamps are 236x236, toggle switches 150x150, the knob film strip 180 frames of
60x60 stacked top to bottom. Run it again after changing a drawing.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, pixels):
    """pixels: function (x, y) -> (r, g, b, a) with floats 0..1."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            r, g, b, a = pixels(x, y)
            raw += bytes(max(0, min(255, int(round(c * 255)))) for c in (r, g, b, a))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def coverage(distance, radius):
    """Anti-aliased inside test of a disc edge."""
    return max(0.0, min(1.0, radius - distance + 0.5))


def lamp(lit):
    size = 236
    c = (size - 1) / 2.0
    def px(x, y):
        d = math.hypot(x - c, y - c)
        bezel = coverage(d, 112)
        if bezel == 0:
            return (0, 0, 0, 0)
        if d > 92:  # chrome bezel
            shade = 0.55 + 0.35 * ((c - y) / size)
            return (shade, shade, shade * 1.02, bezel)
        glow = 1 - d / 92
        hx, hy = x - c + 30, y - c + 30
        highlight = max(0.0, 1 - math.hypot(hx, hy) / 35) ** 2
        if lit:
            r, g, b = 0.55 + 0.45 * glow, 0.08 + 0.35 * glow ** 2, 0.03
        else:
            r, g, b = 0.18 + 0.10 * glow, 0.04, 0.03
        return (min(1, r + 0.6 * highlight), min(1, g + 0.6 * highlight), min(1, b + 0.6 * highlight), 1)
    return px


def toggle(lever_down):
    size = 150
    c = (size - 1) / 2.0
    def px(x, y):
        d = math.hypot(x - c, y - c)
        nut = coverage(d, 40)
        tip_y = c + 48 if lever_down else c - 48
        # lever: a tapered bar from the centre to the tip, with a round end
        t = max(0.0, min(1.0, (y - c) / (tip_y - c))) if tip_y != c else 0
        width = 9 + 5 * t
        on_lever = abs(x - c) <= width and (min(c, tip_y) <= y <= max(c, tip_y))
        tip = coverage(math.hypot(x - c, y - tip_y), 16)
        if on_lever or tip > 0:
            shade = 0.75 + 0.2 * (1 - abs(x - c) / 16)
            return (shade, shade, shade, max(tip, 1.0 if on_lever else 0.0))
        if nut > 0:
            shade = 0.35 + 0.3 * ((c - y + 40) / 80)
            return (shade, shade, shade, nut)
        return (0, 0, 0, 0)
    return px


def knob_strip(frames=180, size=60):
    c = (size - 1) / 2.0
    def px(x, y):
        frame, fy = divmod(y, size)
        angle = math.radians(-135 + 270 * frame / (frames - 1))
        d = math.hypot(x - c, fy - c)
        body = coverage(d, 27)
        if body == 0:
            return (0, 0, 0, 0)
        # pointer line from the centre outwards at the frame's angle
        ux, uy = math.sin(angle), -math.cos(angle)
        along = (x - c) * ux + (fy - c) * uy
        across = abs((x - c) * uy - (fy - c) * ux)
        if 8 < along < 25 and across < 1.8:
            return (0.95, 0.95, 0.9, body)
        rim = 0.22 if d > 24 else 0.12 + 0.08 * ((c - fy) / size + 0.5)
        return (rim, rim, rim + 0.01, body)
    return px


def main():
    out = os.path.join(HERE, "images")
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "lamp_lit.png"), 236, 236, lamp(True))
    write_png(os.path.join(out, "lamp_dark.png"), 236, 236, lamp(False))
    write_png(os.path.join(out, "switch_down.png"), 150, 150, toggle(True))
    write_png(os.path.join(out, "switch_up.png"), 150, 150, toggle(False))
    write_png(os.path.join(out, "knob_strip.png"), 60, 60 * 180, knob_strip())


if __name__ == "__main__":
    main()
