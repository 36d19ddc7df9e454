#!/usr/bin/env python3
"""Draws the two busy spinners as animated GIF files and their resource list.

usage: draw_spinners.py OUT_DIR

Writes OUT_DIR/images/spinner1.gif and spinner3.gif (twelve dots around a
circle, one lit dot going round) and OUT_DIR/ferroscope_spinners.qrc, which
places them beside the other pictures (":/images/images/spinnerN.gif").
QImageWriter cannot write GIF, so the file is written here by hand: four
palette entries, and codes kept at three bits by a clear code after every
two pixels (the LZW table never grows past its first free entry).
"""
import math
import os
import struct
import sys

# Transparent, ring grey, lit blue, trailing light blue.
PALETTE = [(255, 255, 255), (196, 201, 207), (47, 109, 181), (143, 180, 227)]
DOTS = 12


def frame_pixels(size, step):
    pixels = [0] * (size * size)
    centre = (size - 1) / 2.0
    ring = size * 0.36
    dot = max(1.5, size * 0.09)
    for i in range(DOTS):
        angle = 2 * math.pi * i / DOTS
        cx = centre + ring * math.sin(angle)
        cy = centre - ring * math.cos(angle)
        colour = 2 if i == step else 3 if i == (step - 1) % DOTS else 1
        for y in range(size):
            for x in range(size):
                if (x - cx) ** 2 + (y - cy) ** 2 <= dot * dot:
                    pixels[y * size + x] = colour
    return pixels


def lzw(pixels):
    """Codes of 3 bits: clear (4), two literal pixels, ... end (5)."""
    codes = []
    for i in range(0, len(pixels), 2):
        codes.append(4)
        codes.extend(pixels[i:i + 2])
    codes.append(5)
    data = bytearray()
    bits = 0
    count = 0
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        data.append(bits & 0xFF)
    blocks = bytearray([2])  # minimum code size
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        blocks.append(len(chunk))
        blocks += chunk
    blocks.append(0)
    return bytes(blocks)


def gif(size, delay_cs):
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", size, size, 0xF1, 0, 0)  # global table of 4 colours
    for r, g, b in PALETTE:
        out += bytes((r, g, b))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for step in range(DOTS):
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x09, delay_cs, 0, 0)  # transparent index 0
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, size, size, 0)
        out += lzw(frame_pixels(size, step))
    out += b"\x3B"
    return bytes(out)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    write_if_changed(os.path.join(out, "images", "spinner1.gif"), gif(44, 8))
    write_if_changed(os.path.join(out, "images", "spinner3.gif"), gif(54, 8))
    qrc = ('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/images">\n'
           '  <file>images/spinner1.gif</file>\n  <file>images/spinner3.gif</file>\n'
           '</qresource>\n</RCC>\n')
    write_if_changed(os.path.join(out, "ferroscope_spinners.qrc"), qrc.encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
