#!/usr/bin/env python3
"""Draws the application's icons on a rounded green square: the gem (a
hexagon's outline around a gold diamond, the page's gem mark) and a scout's
lens (a ring with a tinted glass and a handle). Writes 32x32.png (the gem, the
default window and desktop icon), lens.png (512x512, the lens, the alternative
application icon) and shortlists.jpg (358x358 on white, the lens, the picture
inside every game shortlist file). Plain Python: the PNGs are written with zlib, 8-bit RGBA, no other
chunks; the JPEG is a baseline JFIF 1.01 file of three components, written by
the small encoder below with the standard tables at quality 90."""
import math
import os
import struct
import sys
import zlib

BACKGROUND = (22, 92, 64)
RING = (240, 236, 220)
GLASS = (120, 190, 230)
HANDLE = (196, 150, 84)


GOLD = (242, 182, 50)
# The page's gem mark on its 64 by 64 view box: the hexagon's corners, its
# stroke width, and the diamond's corners.
GEM_HEXAGON = [(32, 4), (56.2, 18), (56.2, 46), (32, 60), (7.8, 46), (7.8, 18)]
GEM_STROKE = 4.0
GEM_DIAMOND = [(32, 9), (47, 32), (32, 55), (17, 32)]


def segment_distance(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def inside(px, py, polygon):
    """Even-odd rule."""
    hit = False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def in_rounded_square(px, py, s):
    corner = 0.2 * s
    qx = min(px, s - px)
    qy = min(py, s - py)
    return not (qx < corner and qy < corner and math.hypot(corner - qx, corner - qy) > corner)


def gem_colour(px, py, s):
    if not in_rounded_square(px, py, s):
        return None
    # The mark fills the square but for a margin of a tenth on each side.
    scale = 0.8 * s / 64.0
    mx = (px - 0.1 * s) / scale
    my = (py - 0.1 * s) / scale
    edges = zip(GEM_HEXAGON, GEM_HEXAGON[1:] + GEM_HEXAGON[:1])
    if any(segment_distance(mx, my, x0, y0, x1, y1) <= GEM_STROKE / 2 for (x0, y0), (x1, y1) in edges):
        return RING
    if inside(mx, my, GEM_DIAMOND):
        return GOLD
    return BACKGROUND


def gem_coverage(size, sample):
    """RGBA pixels of the gem at `size`, `sample` x `sample` samples a pixel."""
    s = float(size)
    return supersample(size, sample, lambda px, py: gem_colour(px, py, s))


def coverage(size, sample):
    """RGBA pixels of the lens at `size`, `sample` x `sample` samples a pixel."""
    s = float(size)
    cx, cy, r_out, r_in = 0.42 * s, 0.42 * s, 0.27 * s, 0.205 * s
    corner = 0.2 * s
    hx0, hy0, hx1, hy1, hw = 0.61 * s, 0.61 * s, 0.82 * s, 0.82 * s, 0.075 * s
    return supersample(size, sample, lambda px, py: sample_colour(
        px, py, s, cx, cy, r_out, r_in, corner, (hx0, hy0, hx1, hy1, hw)))


def supersample(size, sample, colour_at):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(sample):
                for sx in range(sample):
                    px = x + (sx + 0.5) / sample
                    py = y + (sy + 0.5) / sample
                    colour = colour_at(px, py)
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


# Baseline JPEG: the example tables of the JPEG standard (ITU T.81, Annex K).
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55,
          14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62,
          18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
          49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
            24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f0"
    "2433627282090a161718191a25262728292a3435363738393a43444546474849"
    "4a535455565758595a636465666768696a737475767778797a83848586878889"
    "8a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5"
    "c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8"
    "f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0"
    "156272d10a162434e125f11718191a262728292a35363738393a434445464748"
    "494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3"
    "c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8"
    "f9fa"))
ZIGZAG = sorted(range(64), key=lambda i: (i // 8 + i % 8,
                                          (i % 8) if (i // 8 + i % 8) % 2 == 0 else i // 8))


def scaled(table, quality):
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    return [max(1, min(255, (q * scale + 50) // 100)) for q in table]


def huffman_codes(spec):
    counts, symbols = spec
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def put(self, value, length):
        self.acc = (self.acc << length) | (value & ((1 << length) - 1))
        self.bits += length
        while self.bits >= 8:
            self.bits -= 8
            byte = (self.acc >> self.bits) & 0xFF
            self.out.append(byte)
            if byte == 0xFF:
                self.out.append(0)
        self.acc &= (1 << self.bits) - 1

    def finish(self):
        if self.bits:
            self.put(0x7F, 8 - self.bits)
        return bytes(self.out)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0)
        for x in range(8)] for u in range(8)]


def fdct(block):
    rows = [[sum(COS[u][x] * block[y * 8 + x] for x in range(8)) / 2 for u in range(8)]
            for y in range(8)]
    return [sum(COS[v][y] * rows[y][u] for y in range(8)) / 2 for v in range(8) for u in range(8)]


def magnitude(value):
    bits = abs(value).bit_length()
    return bits, (value if value >= 0 else value + (1 << bits) - 1)


def write_jpeg(path, size, rgb, quality=90):
    quant = [scaled(LUMA_Q, quality), scaled(CHROMA_Q, quality)]
    tables = [(huffman_codes(DC_LUMA), huffman_codes(AC_LUMA)),
              (huffman_codes(DC_CHROMA), huffman_codes(AC_CHROMA))]
    planes = [[0.0] * (size * size) for _ in range(3)]
    for i in range(size * size):
        r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
        planes[0][i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
        planes[1][i] = -0.168736 * r - 0.331264 * g + 0.5 * b
        planes[2][i] = 0.5 * r - 0.418688 * g - 0.081312 * b
    blocks = (size + 7) // 8
    bits = BitWriter()
    previous = [0, 0, 0]
    for by in range(blocks):
        for bx in range(blocks):
            for c in range(3):
                block = [planes[c][min(by * 8 + y, size - 1) * size + min(bx * 8 + x, size - 1)]
                         for y in range(8) for x in range(8)]
                q = quant[min(c, 1)]
                coef = fdct(block)
                zz = [int(round(coef[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
                dc_codes, ac_codes = tables[min(c, 1)]
                length, value = magnitude(zz[0] - previous[c])
                previous[c] = zz[0]
                bits.put(*dc_codes[length])
                bits.put(value, length)
                run = 0
                for k in range(1, 64):
                    if zz[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*ac_codes[0xF0])
                        run -= 16
                    length, value = magnitude(zz[k])
                    bits.put(*ac_codes[(run << 4) | length])
                    bits.put(value, length)
                    run = 0
                if run:
                    bits.put(*ac_codes[0x00])
    scan = bits.finish()

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    data = b"\xff\xd8" + segment(0xE0, b"JFIF\x00" + struct.pack(">BBBHHBB", 1, 1, 0, 1, 1, 0, 0))
    for index, table in enumerate(quant):
        data += segment(0xDB, bytes([index]) + bytes(table[ZIGZAG[k]] for k in range(64)))
    data += segment(0xC0, struct.pack(">BHHB", 8, size, size, 3) +
                    bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for kind, index, spec in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA),
                              (1, 1, AC_CHROMA)):
        data += segment(0xC4, bytes([(kind << 4) | index]) + bytes(spec[0]) + bytes(spec[1]))
    data += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    data += scan + b"\xff\xd9"
    with open(path, "wb") as out:
        out.write(data)


def on_white(rows):
    """The RGB bytes of RGBA rows laid over white."""
    out = bytearray()
    for row in rows:
        for i in range(0, len(row), 4):
            alpha = row[i + 3] / 255.0
            out += bytes(round(row[i + c] * alpha + 255 * (1 - alpha)) for c in range(3))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else here
    write_png(os.path.join(out, "32x32.png"), 32, gem_coverage(32, 4))
    write_png(os.path.join(out, "lens.png"), 512, coverage(512, 2))
    write_jpeg(os.path.join(out, "shortlists.jpg"), 358, on_white(coverage(358, 2)))


if __name__ == "__main__":
    main()
