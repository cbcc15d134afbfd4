#!/usr/bin/env python3
"""Fixture PNGs and an independent PNG reader for the optimisation tests (standard library only).

  png_tool.py make DIR      writes the fixture set into DIR
  png_tool.py pixels FILE   prints "WIDTHxHEIGHT SHA256" of the 8-bit RGBA pixels
  png_tool.py pam FILE      the same for a PAM file (as dwebp writes it)
  png_tool.py info FILE     prints the IHDR fields and the chunk types
"""
import hashlib
import random
import struct
import sys
import zlib
from pathlib import Path


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, nbits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        nbits += depth
        if nbits == 8:
            out.append(acc)
            acc, nbits = 0, 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def encode(path, width, height, color_type, depth, pixel, extra=b"", interlace=0, plte=None, trns=None, level=6,
           filter_type=0, after=b""):
    """pixel(x, y) gives the list of samples of one pixel."""
    def raw_pass(xs, ys):
        out = bytearray()
        for y in ys:
            samples = []
            for x in xs:
                samples.extend(pixel(x, y))
            out.append(0)
            out += pack_row(samples, depth)
        return out
    if interlace:
        data = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, width, dx)), list(range(y0, height, dy))
            if xs and ys:
                data += raw_pass(xs, ys)
    else:
        data = raw_pass(range(width), range(height))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace))
    png += extra
    if plte is not None:
        png += chunk(b"PLTE", plte)
    if trns is not None:
        png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", zlib.compress(bytes(data), level)) + chunk(b"IEND", b"") + after
    Path(path).write_bytes(png)


def iccp(name, profile):
    return chunk(b"iCCP", name + b"\0\0" + zlib.compress(profile))


def make(folder):
    d = Path(folder)
    d.mkdir(parents=True, exist_ok=True)
    rnd = random.Random(7)
    noise = [[rnd.randrange(256) for _ in range(3)] for _ in range(64 * 64)]
    encode(d / "gradient.png", 96, 64, 2, 8, lambda x, y: [x * 2, y * 3, (x + y) % 256], level=1)
    encode(d / "gradient_alpha.png", 80, 60, 6, 8, lambda x, y: [x * 3, y * 4, 128, (x * 3 + y) % 256], level=1)
    encode(d / "noise.png", 64, 64, 2, 8, lambda x, y: noise[y * 64 + x], level=0)
    encode(d / "grey.png", 70, 50, 0, 8, lambda x, y: [(x * 3 + y * 5) % 256], level=1)
    encode(d / "grey_alpha.png", 128, 40, 4, 8, lambda x, y: [x * 2 % 256, (y * 6) % 256], level=1)
    encode(d / "grey_few_levels.png", 60, 30, 0, 8, lambda x, y: [(x // 10) * 40], level=0)
    pal = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0])
    encode(d / "palette.png", 64, 32, 3, 4, lambda x, y: [(x // 8 + y // 8) % 4], plte=pal, trns=bytes([255, 128]),
           level=0)
    # Indices 2 and 3 point past its two palette entries: no decoder agrees on their colour.
    encode(d / "palette_interlaced.png", 13, 11, 3, 1, lambda x, y: [(x + y) % 2], plte=bytes([0, 0, 0, 9, 9, 9]),
           interlace=1, level=0)
    encode(d / "palette_oob.png", 16, 8, 3, 2, lambda x, y: [x % 4], plte=bytes([255, 0, 0, 0, 0, 255]), level=0)
    encode(d / "two_colours.png", 40, 40, 6, 8,
           lambda x, y: [255, 0, 0, 255] if (x + y) % 3 == 0 else [0, 0, 0, 0], level=0)
    encode(d / "interlaced.png", 33, 29, 6, 8, lambda x, y: [x * 7 % 256, y * 9 % 256, 50, 200 + (x % 5)],
           interlace=1, level=1)
    encode(d / "grey2bit_trns.png", 30, 20, 0, 2, lambda x, y: [(x + y) % 4], trns=struct.pack(">H", 1), level=0)
    encode(d / "with_text_phys.png", 50, 50, 2, 8, lambda x, y: [x * 5 % 256, y * 5 % 256, 90],
           extra=chunk(b"tEXt", b"Comment\0hello") + chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)), level=0)
    encode(d / "icc_srgb.png", 48, 48, 2, 8, lambda x, y: [x * 5 % 256, y * 5 % 256, 10],
           extra=iccp(b"sRGB IEC61966-2.1", b"profile"), level=0)
    encode(d / "icc_srgb_inside.png", 48, 48, 2, 8, lambda x, y: [x * 5 % 256, y * 5 % 256, 20],
           extra=iccp(b"Display", b"....desc sRGB built-in...."), level=0)
    encode(d / "icc_other.png", 48, 48, 2, 8, lambda x, y: [x * 5 % 256, y * 5 % 256, 30],
           extra=iccp(b"Adobe RGB", b"....desc Adobe...."), level=0)
    encode(d / "icc_grey.png", 60, 30, 0, 8, lambda x, y: [(x // 10) * 40], extra=iccp(b"Grey", b"gray profile"),
           level=0)
    encode(d / "deep16.png", 20, 20, 2, 16, lambda x, y: [x * 3000, y * 3000, 1234], level=0)
    encode(d / "animated.png", 20, 20, 2, 8, lambda x, y: [x, y, 0],
           extra=chunk(b"acTL", struct.pack(">II", 1, 0)), level=0)
    encode(d / "trailing.png", 20, 20, 2, 8, lambda x, y: [x * 9, y * 9, 0], level=0, after=b"junk")


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, chunks = 8, []
    while pos + 12 <= len(data):
        n = struct.unpack(">I", data[pos:pos + 4])[0]
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        crc = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, "crc of " + kind.decode()
        chunks.append((kind, body))
        pos += 12 + n
        if kind == b"IEND":
            break
    return chunks


def decode(path):
    chunks = read(path)
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    plte = next((b for k, b in chunks if k == b"PLTE"), None)
    trns = next((b for k, b in chunks if k == b"tRNS"), None)
    raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    ch = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = ch * depth
    bpp = max(1, bits // 8)
    rgba = [None] * (w * h)
    pos = 0

    def sample_to8(v):
        if ctype == 3:
            return v
        return v >> 8 if depth == 16 else v * 255 // ((1 << depth) - 1)

    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs, ys = list(range(x0, w, dx)), list(range(y0, h, dy))
        if not xs or not ys:
            continue
        stride = (len(xs) * bits + 7) // 8
        prev = bytearray(stride)
        for y in ys:
            ft, row = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
            pos += 1 + stride
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                up, ul = prev[i], (prev[i - bpp] if i >= bpp else 0)
                row[i] = (row[i] + [0, left, up, (left + up) // 2, paeth(left, up, ul)][ft]) & 255
            prev = row
            if depth == 16:
                samples = [struct.unpack(">H", row[i:i + 2])[0] for i in range(0, len(row), 2)]
            elif depth == 8:
                samples = list(row)
            else:
                samples = []
                for byte in row:
                    for s in range(8 - depth, -1, -depth):
                        samples.append((byte >> s) & ((1 << depth) - 1))
            for k, x in enumerate(xs):
                s = samples[k * ch:(k + 1) * ch]
                if ctype == 3:
                    r, g, b = plte[3 * s[0]:3 * s[0] + 3]
                    a = trns[s[0]] if trns is not None and s[0] < len(trns) else 255
                    px = (r, g, b, a)
                elif ctype in (0, 4):
                    v = sample_to8(s[0])
                    a = sample_to8(s[1]) if ctype == 4 else 255
                    if ctype == 0 and trns is not None and s[0] == struct.unpack(">H", trns[:2])[0]:
                        a = 0
                    px = (v, v, v, a)
                else:
                    r, g, b = (sample_to8(v) for v in s[:3])
                    a = sample_to8(s[3]) if ctype == 6 else 255
                    if ctype == 2 and trns is not None and tuple(s[:3]) == struct.unpack(">HHH", trns[:6]):
                        a = 0
                    px = (r, g, b, a)
                rgba[y * w + x] = px
    return w, h, bytes(v for px in rgba for v in px)


def main():
    cmd, arg = sys.argv[1], sys.argv[2]
    if cmd == "make":
        make(arg)
    elif cmd == "pixels":
        w, h, px = decode(arg)
        print(f"{w}x{h} {hashlib.sha256(px).hexdigest()}")
    elif cmd == "pam":
        data = Path(arg).read_bytes()
        header, body = data.split(b"ENDHDR\n", 1)
        fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
        w, h, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
        if depth == 3:
            body = b"".join(body[i:i + 3] + b"\xff" for i in range(0, len(body), 3))
        print(f"{w}x{h} {hashlib.sha256(body[:w * h * 4]).hexdigest()}")
    elif cmd == "info":
        chunks = read(arg)
        w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
        print(f"{w}x{h} depth={depth} type={ctype} interlace={interlace} chunks=" +
              ",".join(k.decode() for k, _ in chunks))


if __name__ == "__main__":
    main()
