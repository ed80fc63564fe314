#!/usr/bin/env python3
"""Writes the older-format document fixtures (versions 1, 3, 5 and 7).

Each holds the equations "y = 2*x" and "z = y + 1", a variables table with
x given as 3, and, where the version carries them, solver settings and
display preferences that differ from the defaults. The files are written
beside this script, wherever it is run from."""
import os
import struct

def i16(v): return struct.pack('>h', v)
def i32(v): return struct.pack('>i', v)
def f32(v): return struct.pack('>f', v)
def f64(v): return struct.pack('>d', v)
def pstr(s):
    b = s.encode()
    return bytes([len(b)]) + b

SOURCE = b"y = 2*x\rz = y + 1\r\r"
ROWS = [
    ("", "", "y", "6", ""),
    ("", "3", "x", "", "given"),
    ("", "", "z", "7", "a comment"),
    ("", "", "", "", ""),
]

def document(version):
    out = i32(version) + i16(len(SOURCE)) + SOURCE
    if version >= 3:
        out += i16(20) + f64(0.001) + f64(0.01) + f64(1e-7)
    if version >= 4:
        out += i16(2)
    if version >= 6:
        out += i16(40)
    out += i16(len(ROWS))
    for row in ROWS:
        out += b"".join(pstr(c) for c in row)
    if version >= 5:
        out += pstr("Courier") + f32(15.0) + i32(120) + i32(80) + i32(700) + i32(400)
        out += pstr("20%,80%") + pstr("5%,15%,20%,20%,40%")
    return out

here = os.path.dirname(os.path.abspath(__file__))
for v in (1, 3, 5, 7):
    with open(os.path.join(here, f"document_v{v}.eqns"), "wb") as f:
        f.write(document(v))
