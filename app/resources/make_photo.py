#!/usr/bin/env python3
"""Writes photo.bmp: a 640 x 480 calibration chart, 24 bits per pixel, stored with the 12-byte core
header, the still photograph of the main window. Only its top-left 344 x 219 pixels show in the window,
so the colour bars and the grey wedge sit there.

Known colours (R, G, B):
  colour bars, y 24..103, 40 px wide from x 8: white (255,255,255), yellow (255,255,0), cyan (0,255,255),
  green (0,255,0), magenta (255,0,255), red (255,0,0), blue (0,0,255), black (0,0,0)
  grey wedge, y 120..159, 40 px steps from x 8: 0, 36, 73, 109, 146, 182, 219, 255
  background (119,119,119); minor grid every 20 px (95,95,95); major grid every 100 px (200,200,200)
  centre target at (320, 240): rings of radius 40, 80, 120 (255,255,255)

Usage: make_photo.py [output path]   (default: photo.bmp beside this script)
"""
import math
import os
import struct
import sys

WIDTH, HEIGHT = 640, 480

BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]
WEDGE = [round(i * 255 / 7) for i in range(8)]


def pixel(x, y):
    if 24 <= y < 104 and 8 <= x < 8 + 40 * len(BARS):
        return BARS[(x - 8) // 40]
    if 120 <= y < 160 and 8 <= x < 8 + 40 * len(WEDGE):
        v = WEDGE[(x - 8) // 40]
        return (v, v, v)
    r = math.hypot(x - 320, y - 240)
    if any(abs(r - ring) < 1.0 for ring in (40, 80, 120)) or (x == 320 or y == 240) and r < 130:
        return (255, 255, 255)
    if x % 100 == 0 or y % 100 == 0:
        return (200, 200, 200)
    if x % 20 == 0 or y % 20 == 0:
        return (95, 95, 95)
    return (119, 119, 119)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "photo.bmp")
    row_bytes = (WIDTH * 3 + 3) & ~3
    offset = 14 + 12
    data = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # rows are stored bottom-up
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    core = struct.pack("<IHHHH", 12, WIDTH, HEIGHT, 1, 24)
    with open(out, "wb") as f:
        f.write(header + core + data)


if __name__ == "__main__":
    main()
