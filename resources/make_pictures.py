#!/usr/bin/env python3
"""Draws the program's icon "Plexo" (32 x 32, 16 colours, PLEXO.ICO) and its
splash picture "PLEXOBMP" (540 x 426, 256 colours, PLEXO.BMP).

Run it in this folder to make the files again; the build embeds them. The
desktop's icon is the same motif drawn to scale, packaging/icons/korvelt.svg,
from which the build renders the icon theme's sizes.
"""
import math
import struct

# A 5 x 7 font for the few capitals the pictures need.
FONT = {
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    " ": ["00000"] * 7,
}


def splash():
    width, height = 540, 426
    palette = []
    # 0..63: a blue gradient for the sky; 64..: chart colours.
    for i in range(64):
        palette.append((20 + i, 40 + i * 2, 120 + i * 2))
    chart = [(255, 255, 255), (0, 0, 0), (200, 30, 30), (30, 160, 60), (240, 200, 40),
             (60, 90, 200), (150, 60, 170), (250, 130, 30), (90, 90, 90), (30, 30, 30)]
    for c in chart:
        palette.append(c)
    while len(palette) < 256:
        palette.append((0, 0, 0))
    white, black, red, green, yellow, blue, purple, orange, grey, dark = range(64, 74)

    pixels = [[0] * width for _ in range(height)]
    for y in range(height):
        shade = min(63, y * 64 // height)
        for x in range(width):
            pixels[y][x] = 63 - shade

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(height, y1)):
            row = pixels[y]
            for x in range(max(0, x0), min(width, x1)):
                row[x] = colour

    def text(s, x, y, scale, colour):
        for ch in s:
            glyph = FONT[ch]
            for gy, line in enumerate(glyph):
                for gx, bit in enumerate(line):
                    if bit == "1":
                        rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
            x += 6 * scale

    # The chart paper.
    rect(30, 110, 510, 400, white)
    rect(30, 110, 510, 112, black)
    rect(30, 398, 510, 400, black)
    rect(30, 110, 32, 400, black)
    rect(508, 110, 510, 400, black)
    # Bars with their shadows.
    bars = [(60, 150, red), (110, 90, green), (160, 210, yellow), (210, 130, blue), (260, 180, purple)]
    for x, h, colour in bars:
        rect(x + 6, 380 - h - 6, x + 40 + 6, 380, grey)
        rect(x, 380 - h, x + 40, 380, colour)
    rect(50, 380, 310, 382, black)
    rect(50, 170, 52, 382, black)
    # A pie.
    cx, cy, r = 410, 250, 75
    shares = [(0.35, red), (0.25, blue), (0.2, yellow), (0.2, green)]
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            dx, dy = x - cx, cy - y
            if dx * dx + dy * dy <= r * r:
                angle = (math.atan2(dy, dx) / (2 * math.pi)) % 1.0
                acc = 0.0
                for share, colour in shares:
                    acc += share
                    if angle <= acc:
                        pixels[y][x] = colour
                        break
    # A curve over the bars.
    for x in range(50, 310):
        y = int(300 - 80 * math.sin((x - 50) / 260 * math.pi) - 30 * math.sin((x - 50) / 40))
        rect(x, y, x + 2, y + 3, orange)
    # The name and the release.
    text("KORVELT", 112, 22, 8, white)
    text("PIC GRAPHS", 32, 120, 2, dark)
    text("V1.1", 455, 380, 2, dark)
    return width, height, palette, pixels


def write_bmp_8bit(path, width, height, palette, pixels):
    row_size = (width + 3) & ~3
    image = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytes(pixels[y]) + bytes(row_size - width)
        image += row
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(image), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + colours + image)


def icon():
    # The 16 colours of the Windows palette.
    palette = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
               (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
               (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    size = 32
    pixels = [[15] * size for _ in range(size)]
    for i in range(size):
        pixels[0][i] = pixels[size - 1][i] = pixels[i][0] = pixels[i][size - 1] = 0
    bars = [(4, 10, 9), (11, 18, 12), (18, 8, 10), (25, 14, 11)]
    for x, h, colour in bars:
        for y in range(size - 4 - h * 2 // 2 - h // 2, size - 4):
            for xx in range(x, x + 5):
                pixels[y][xx] = colour
    for x in range(3, 29):
        y = int(14 - 8 * math.sin((x - 3) / 26 * math.pi))
        pixels[y][x] = 0
        pixels[y + 1][x] = 0
    return palette, pixels


def write_ico_4bit(path, palette, pixels):
    size = len(pixels)
    xor = bytearray()
    for y in range(size - 1, -1, -1):
        row = pixels[y]
        for x in range(0, size, 2):
            xor.append((row[x] << 4) | row[x + 1])
    and_mask = bytes(size * 4 * 1)  # 32 pixels a row = 4 bytes, all opaque
    and_mask = bytes(4 * size)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(and_mask), 0, 0, 16, 0)
    image = info + colours + bytes(xor) + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    w, h, pal, px = splash()
    write_bmp_8bit("PLEXO.BMP", w, h, pal, px)
    pal, px = icon()
    write_ico_4bit("PLEXO.ICO", pal, px)
