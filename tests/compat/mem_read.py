#!/usr/bin/env python3
"""Reads a MEM variable file as the classic runtime wrote it, independently
of the program: 32-byte headers (name, type letter with the high bit,
length and decimals) each followed by its value, 0x1A at the end. Prints
one line per variable: NAME, type letter and the value (text in CP852)."""
import struct
import sys


def read(path):
    data = open(path, "rb").read()
    pos, out = 0, []
    while pos < len(data) and data[pos] != 0x1A:
        head = data[pos:pos + 32]
        if len(head) < 32:
            raise ValueError("truncated header at %d" % pos)
        name = head[:11].split(b"\0", 1)[0].decode("ascii")
        kind = chr(head[11] & 0x7F)
        length, dec = head[16], head[17]
        pos += 32
        if kind == "C":
            size = length + 256 * dec
            value = data[pos:pos + size].split(b"\0", 1)[0].decode("cp852")
        elif kind == "N":
            size = 8
            value = repr(struct.unpack("<d", data[pos:pos + 8])[0])
        elif kind == "D":
            size = 8
            value = repr(int(struct.unpack("<d", data[pos:pos + 8])[0]))
        elif kind == "L":
            size = 1
            value = "T" if data[pos] else "F"
        else:
            raise ValueError("unknown type %r at %d" % (kind, pos - 32))
        if pos + size > len(data):
            raise ValueError("truncated value of %s" % name)
        pos += size
        out.append((name, kind, value))
    return out


if __name__ == "__main__":
    for name, kind, value in read(sys.argv[1]):
        print("%s\t%s\t%s" % (name, kind, value))
