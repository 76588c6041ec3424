#!/usr/bin/env python3
"""Reads the GIF icons of a folder with a decoder of its own (the GIF89a rules, no picture
library) and checks that each is a 16 x 16 picture on magenta with something drawn on it.

usage: check_icon_gifs.py FOLDER
"""
import pathlib
import sys


def lzw_decode(data, min_size, pixel_count):
    clear, end = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    table = [[i] for i in range(clear)] + [None, None]
    out, prev = [], None
    bits = acc = pos = 0
    while len(out) < pixel_count:
        while bits < size:
            if pos >= len(data):
                raise ValueError("the code stream ends early")
            acc |= data[pos] << bits
            pos += 1
            bits += 8
        code = acc & ((1 << size) - 1)
        acc >>= size
        bits -= size
        if code == clear:
            size = min_size + 1
            table = table[: end + 1]
            prev = None
            continue
        if code == end:
            break
        if code < len(table) and table[code] is not None:
            entry = table[code]
        elif prev is not None and code == len(table):
            entry = prev + [prev[0]]
        else:
            raise ValueError("code %d outside the table" % code)
        out.extend(entry)
        if prev is not None:
            table.append(prev + [entry[0]])
            if len(table) == (1 << size) and size < 12:
                size += 1
        prev = entry
    return out


def read_gif(path):
    b = path.read_bytes()
    if b[:6] not in (b"GIF87a", b"GIF89a"):
        raise ValueError("not a GIF")
    width, height = b[6] | b[7] << 8, b[8] | b[9] << 8
    flags = b[10]
    pos = 13
    palette = []
    if flags & 0x80:
        n = 2 << (flags & 7)
        palette = [tuple(b[pos + 3 * i: pos + 3 * i + 3]) for i in range(n)]
        pos += 3 * n
    while b[pos] == 0x21:  # extensions
        pos += 2
        while b[pos]:
            pos += b[pos] + 1
        pos += 1
    if b[pos] != 0x2C:
        raise ValueError("no picture")
    if b[pos + 9] & 0x80:
        raise ValueError("a local palette was not expected")
    pos += 10
    min_size = b[pos]
    pos += 1
    data = bytearray()
    while b[pos]:
        data += b[pos + 1: pos + 1 + b[pos]]
        pos += b[pos] + 1
    if b[pos + 1] != 0x3B:
        raise ValueError("no trailer")
    indexes = lzw_decode(bytes(data), min_size, width * height)
    if len(indexes) != width * height:
        raise ValueError("%d pixels for %d x %d" % (len(indexes), width, height))
    return width, height, [palette[i] for i in indexes]


def main():
    files = sorted(pathlib.Path(sys.argv[1]).glob("*.gif"))
    if not files:
        print("no icons in", sys.argv[1])
        return 1
    failed = 0
    for f in files:
        try:
            w, h, pixels = read_gif(f)
            magenta = (255, 0, 255)
            drawn = sum(1 for p in pixels if p != magenta)
            if (w, h) != (16, 16) or pixels[0] != magenta or drawn < 10 or drawn == len(pixels):
                raise ValueError("%d x %d, corner %s, %d drawn pixels" % (w, h, pixels[0], drawn))
        except (ValueError, IndexError) as e:
            print("%s: %s" % (f.name, e))
            failed += 1
    print("%d icons read, %d faulty" % (len(files), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
