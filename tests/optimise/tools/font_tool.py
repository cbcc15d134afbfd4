#!/usr/bin/env python3
"""A tiny valid TrueType font for the WOFF2 tests (standard library only).

  font_tool.py make FILE [--dsig]   writes the font; with --dsig it also carries a DSIG table
"""
import struct
import sys
from pathlib import Path


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def square(x0, y0, x1, y1):
    # One closed contour of four on-curve points.
    xs, ys = [x0, x1, x1, x0], [y0, y0, y1, y1]
    flags = bytes([1] * 4)
    dx = [xs[0]] + [xs[i] - xs[i - 1] for i in range(1, 4)]
    dy = [ys[0]] + [ys[i] - ys[i - 1] for i in range(1, 4)]
    body = struct.pack(">hhhhh", 1, x0, y0, x1, y1) + struct.pack(">H", 3) + struct.pack(">H", 0) + flags
    body += b"".join(struct.pack(">h", v) for v in dx) + b"".join(struct.pack(">h", v) for v in dy)
    return body + b"\0" * (-len(body) % 4)


def name_table(strings):
    records, storage = b"", b""
    for name_id, text in strings:
        raw = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(raw), len(storage))
        storage += raw
    return struct.pack(">HHH", 0, len(strings), 6 + 12 * len(strings)) + records + storage


def cmap_table():
    # Format 4: 'A' to glyph 2, then the end segment.
    seg = [(0x41, 0x41, 2 - 0x41), (0xFFFF, 0xFFFF, 1)]
    n = len(seg)
    sub = struct.pack(">HHHHHHH", 4, 0, 0, 2 * n, 2, 0, 2 * n - 2)
    sub += b"".join(struct.pack(">H", e) for _, e, _ in seg) + b"\0\0"
    sub += b"".join(struct.pack(">H", s) for s, _, _ in seg)
    sub += b"".join(struct.pack(">h", d) for _, _, d in seg)
    sub += b"".join(struct.pack(">H", 0) for _ in seg)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    return struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub


def make(path, dsig=False):
    glyphs = [square(50, 0, 450, 700), b"", square(100, 0, 500, 650)]
    glyf, offsets = b"", []
    for g in glyphs:
        offsets.append(len(glyf))
        glyf += g
    offsets.append(len(glyf))
    loca = b"".join(struct.pack(">I", o) for o in offsets)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                       0, 0, 500, 700, 0, 8, 2, 1, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    os2 = struct.pack(">HhHHHhhhhhhhhhhh", 0, 500, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 300, 0)
    os2 += b"\0" * 10 + b"\0" * 16 + b"TEST" + struct.pack(">HHHhhhHH", 0x40, 0x41, 0x41, 800, -200, 0, 800, 200)
    hmtx = b"".join(struct.pack(">Hh", 600, 50) for _ in glyphs)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    name = name_table([(1, "Optimise Test"), (2, "Regular"), (4, "Optimise Test Regular"),
                       (5, "Version 1.000"), (6, "OptimiseTest-Regular"),
                       (0, "Copyright nobody. " * 20)])
    tables = {b"OS/2": os2, b"cmap": cmap_table(), b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
              b"loca": loca, b"maxp": maxp, b"name": name, b"post": post}
    if dsig:
        tables[b"DSIG"] = struct.pack(">IHH", 1, 0, 0)
    tags = sorted(tables)
    n = len(tags)
    es = max(k for k in range(8) if (1 << k) <= n)
    header = struct.pack(">IHHHH", 0x00010000, n, 16 << es, es, n * 16 - (16 << es))
    offset = 12 + 16 * n
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += tag + struct.pack(">III", checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    # checkSumAdjustment of head
    for i, tag in enumerate(tags):
        if tag == b"head":
            at = struct.unpack(">I", directory[16 * i + 8:16 * i + 12])[0]
            struct.pack_into(">I", font, at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    Path(path).write_bytes(bytes(font))


if __name__ == "__main__":
    make(sys.argv[2], "--dsig" in sys.argv)
