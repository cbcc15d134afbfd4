#!/usr/bin/env python3
"""Writes pkg/orvane_bg.wasm: the hello example's engine module, one exported function
add(i32, i32) -> i32, assembled byte by byte so the example needs no WebAssembly toolchain."""
import pathlib


def leb128(n: int) -> bytes:
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def section(kind: int, body: bytes) -> bytes:
    return bytes([kind]) + leb128(len(body)) + body


def vec(items) -> bytes:
    items = list(items)
    return leb128(len(items)) + b"".join(items)


def name(text: str) -> bytes:
    raw = text.encode()
    return leb128(len(raw)) + raw


I32 = 0x7F
types = section(1, vec([bytes([0x60]) + vec([bytes([I32]), bytes([I32])]) + vec([bytes([I32])])]))
funcs = section(3, vec([leb128(0)]))
exports = section(7, vec([name("add") + bytes([0x00]) + leb128(0)]))
# local.get 0, local.get 1, i32.add, end
body = vec([]) + bytes([0x20, 0x00, 0x20, 0x01, 0x6A, 0x0B])
code = section(10, vec([leb128(len(body)) + body]))

module = b"\0asm" + (1).to_bytes(4, "little") + types + funcs + exports + code
target = pathlib.Path(__file__).resolve().parent.parent / "pkg" / "orvane_bg.wasm"
target.write_bytes(module)
print(f"{target}: {len(module)} bytes")
