#!/usr/bin/env python3
"""Draws Velmora's icon and writes it as velmora.ico beside this script.

The picture (a white V under a yellow bar on a navy tile) is drawn once at 256 pixels by
ImageMagick's `convert` and scaled down. The icon file holds the eight images that the
program's icon groups carry: 16 and 32 pixels in 16 colours, 16, 32 and 48 pixels in 256
colours and in 32-bit colour. The images are packed here rather than by `convert`, whose
ICO writer chooses the colour depth of each image by itself.

Run: python3 app/icons/make_icons.py   (needs ImageMagick's convert on PATH)
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

DRAWING = [
    "-fill", "#000080", "-draw", "roundrectangle 8,8 247,247 44,44",
    "-fill", "none", "-stroke", "#FFD000", "-strokewidth", "26",
    "-draw", "line 52,62 204,62",
    "-stroke", "white", "-strokewidth", "38",
    "-draw", "stroke-linejoin round stroke-linecap round polyline 70,108 128,200 186,108",
]

# The eight images: (size in pixels, bits per pixel).
IMAGES = [(16, 4), (32, 4), (16, 8), (32, 8), (48, 8), (16, 32), (32, 32), (48, 32)]

# The 16 colours of the standard Windows palette.
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
LEVELS = [0, 51, 102, 153, 204, 255]
PALETTE_256 = (
    VGA
    + [(r, g, b) for r in LEVELS for g in LEVELS for b in LEVELS]
    + [(v, v, v) for v in range(8, 248, 10)]
)
assert len(PALETTE_256) == 256


def render(size):
    """RGBA bytes of the picture at `size` x `size`, top row first."""
    command = ["convert", "-size", "256x256", "xc:none", *DRAWING,
               "-resize", f"{size}x{size}", "-depth", "8", "rgba:-"]
    data = subprocess.run(command, check=True, capture_output=True).stdout
    assert len(data) == size * size * 4, (size, len(data))
    return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


def nearest(palette, rgb):
    return min(range(len(palette)),
               key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb)))


def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def dib(size, bits, pixels):
    """One icon image: BITMAPINFOHEADER, palette, colour bitmap, AND mask (bottom-up)."""
    opaque = [p[3] >= 128 for p in pixels]
    rows = []
    for y in reversed(range(size)):
        row = pixels[y * size:(y + 1) * size]
        row_opaque = opaque[y * size:(y + 1) * size]
        if bits == 32:
            line = b"".join(bytes((b, g, r, a)) for r, g, b, a in row)
        else:
            palette = VGA if bits == 4 else PALETTE_256
            cache = {}
            indices = []
            for (r, g, b, a), shown in zip(row, row_opaque):
                if not shown:
                    indices.append(0)
                    continue
                if (r, g, b) not in cache:
                    cache[(r, g, b)] = nearest(palette, (r, g, b))
                indices.append(cache[(r, g, b)])
            if bits == 8:
                line = bytes(indices)
            else:
                line = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        rows.append(line.ljust(stride(size, bits), b"\0"))
    mask_rows = []
    for y in reversed(range(size)):
        value = 0
        for x in range(size):
            value = (value << 1) | (0 if opaque[y * size + x] else 1)
        line = value.to_bytes((size + 7) // 8, "big")
        mask_rows.append(line.ljust(stride(size, 1), b"\0"))
    colour = b"".join(rows)
    mask = b"".join(mask_rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    palette_bytes = b""
    if bits <= 8:
        palette = VGA if bits == 4 else PALETTE_256
        palette_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + palette_bytes + colour + mask


def main():
    pictures = {size: render(size) for size in {s for s, _ in IMAGES}}
    images = [dib(size, bits, pictures[size]) for size, bits in IMAGES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for (size, bits), image in zip(IMAGES, images):
        entries += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits,
                               len(image), offset)
        offset += len(image)
    with open(os.path.join(HERE, "velmora.ico"), "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
