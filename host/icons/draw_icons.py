#!/usr/bin/env python3
"""Draws the application's icons: a scout's lens (a ring with a tinted glass
and a handle) on a rounded green square. Writes 32x32.png (the default window
icon) and lens.png (512x512, the alternative application icon). Plain Python:
the PNGs are written with zlib, 8-bit RGBA, no other chunks."""
import math
import os
import struct
import sys
import zlib

BACKGROUND = (22, 92, 64)
RING = (240, 236, 220)
GLASS = (120, 190, 230)
HANDLE = (196, 150, 84)


def coverage(size, sample):
    """RGBA pixels of the icon at `size`, `sample` x `sample` samples a pixel."""
    s = float(size)
    cx, cy, r_out, r_in = 0.42 * s, 0.42 * s, 0.27 * s, 0.205 * s
    corner = 0.2 * s
    hx0, hy0, hx1, hy1, hw = 0.61 * s, 0.61 * s, 0.82 * s, 0.82 * s, 0.075 * s
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(sample):
                for sx in range(sample):
                    px = x + (sx + 0.5) / sample
                    py = y + (sy + 0.5) / sample
                    colour = sample_colour(px, py, s, cx, cy, r_out, r_in, corner,
                                           (hx0, hy0, hx1, hy1, hw))
                    if colour is None:
                        continue
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 1.0
            n = sample * sample
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def sample_colour(px, py, s, cx, cy, r_out, r_in, corner, handle):
    # Rounded square.
    qx = min(px, s - px)
    qy = min(py, s - py)
    if qx < corner and qy < corner:
        if math.hypot(corner - qx, corner - qy) > corner:
            return None
    colour = BACKGROUND
    hx0, hy0, hx1, hy1, hw = handle
    # Handle: distance to the segment.
    dx, dy = hx1 - hx0, hy1 - hy0
    t = max(0.0, min(1.0, ((px - hx0) * dx + (py - hy0) * dy) / (dx * dx + dy * dy)))
    if math.hypot(px - (hx0 + t * dx), py - (hy0 + t * dy)) <= hw:
        colour = HANDLE
    d = math.hypot(px - cx, py - cy)
    if d <= r_in:
        # Glass, lighter towards the upper left.
        shine = max(0.0, 1.0 - math.hypot(px - (cx - 0.35 * r_in), py - (cy - 0.35 * r_in)) / r_in)
        colour = tuple(min(255, round(c + (255 - c) * 0.45 * shine)) for c in GLASS)
    elif d <= r_out:
        colour = RING
    return colour


def write_png(path, size, rows):
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + \
        chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else here
    write_png(os.path.join(out, "32x32.png"), 32, coverage(32, 4))
    write_png(os.path.join(out, "lens.png"), 512, coverage(512, 2))


if __name__ == "__main__":
    main()
