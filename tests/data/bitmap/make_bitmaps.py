#!/usr/bin/env python3
"""Writes the bitmap fixtures of this folder. Run it from anywhere; the files
are committed, so it only needs running again when a fixture changes.

Every file is a Windows DIB: a 14-byte file header, a 40-byte info header (or
another size where the file is about that), the colour table and the bits.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MALFORMED = os.path.join(HERE, "malformed")

BI_RGB, BI_RLE8, BI_RLE4 = 0, 1, 2

# The 16 colours of the small fixtures, index -> (red, green, blue).
PALETTE16 = [
    (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255),
    (255, 255, 0), (255, 0, 255), (0, 255, 255), (255, 255, 255),
    (16, 16, 16), (32, 32, 32), (48, 48, 48), (64, 64, 64),
    (80, 80, 80), (96, 96, 96), (112, 112, 112), (128, 128, 128),
]
PALETTE256 = [(i, 255 - i, (i * 7) & 255) for i in range(256)]


def quads(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def dib(width, height, bit_count, bits, palette=(), compression=BI_RGB,
        clr_used=None, size_image=None, off_bits=None, bf_size=None,
        bi_size=40, table=None):
    """The bytes of a bitmap file. clr_used and size_image default to the
    table's length and the bits' length; off_bits to where the bits are."""
    table = quads(palette) if table is None else table
    if clr_used is None:
        clr_used = len(table) // 4
    if size_image is None:
        size_image = len(bits)
    info = struct.pack("<IiiHHIIiiII", bi_size, width, height, 1, bit_count,
                       compression, size_image, 2835, 2835, clr_used, 0)
    body = info + table + bits
    if off_bits is None:
        off_bits = 14 + len(info) + len(table)
    if bf_size is None:
        bf_size = 14 + len(body)
    header = struct.pack("<2sIHHI", b"BM", bf_size, 0, 0, off_bits)
    return header + body


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def rows_8bit(rows):
    """Rows given bottom-up as lists of indices, each padded to 4 bytes."""
    out = b""
    for row in rows:
        data = bytes(row)
        out += data + b"\0" * (-len(data) % 4)
    return out


def main():
    os.makedirs(MALFORMED, exist_ok=True)

    # RLE8, 6 x 4. Bottom row: a run of three 1s, then three literal pixels
    # 2 3 4 (an odd count, so one pad byte), end of row. Second row: a run of
    # two 5s, then a delta of 2 right and 1 up. Third row from x 4: a run of
    # two 6s, end of row. Top row: a run of 255 7s, clipped to the six pixels
    # of the row, then end of picture. Everything skipped is colour 0.
    rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 0,
                  2, 5, 0, 2, 2, 1,
                  2, 6, 0, 0,
                  255, 7, 0, 1])
    write(HERE, "rle8_6x4_run_literal_delta_clip.rle",
          dib(6, 4, 8, rle8, PALETTE16, BI_RLE8))

    # RLE4, 8 x 3. Bottom row: a run of five pixels from 0x12 (1 2 1 2 1),
    # literal nibbles 3 4 5, end of row. Middle row: literal nibbles 6 7 8 9 A
    # (three bytes and a pad byte), a run of two Bs, end of row. Top row: a
    # delta of 3 right, a run of four from 0xCD (C D C D), end of picture.
    rle4 = bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0,
                  0, 5, 0x67, 0x89, 0xA0, 0, 2, 0xBB, 0, 0,
                  0, 2, 3, 0, 4, 0xCD, 0, 1])
    write(HERE, "rle4_8x3_run_literal_delta.rle",
          dib(8, 3, 4, rle4, PALETTE16, BI_RLE4))

    # 8 bits, 101 x 10, no colour count, no image size, no bits offset: the
    # reader derives 256 colours, 1040 bytes of bits at 40 + 1024.
    rows = [[(x + y) & 255 for x in range(101)] for y in range(10)]
    write(HERE, "bmp8_101x10_sizes_zero.bmp",
          dib(101, 10, 8, rows_8bit(rows), PALETTE256, clr_used=0,
              size_image=0, off_bits=0))

    # 24 bits, 5 x 3, no colour table, bits offset 0: the bits follow the
    # info header. Pixel (x, y) from the bottom is (40 x, 80 y, 200).
    bits24 = b""
    for y in range(3):
        row = b"".join(struct.pack("<BBB", 200, 80 * y, 40 * x) for x in range(5))
        bits24 += row + b"\0" * (-len(row) % 4)
    write(HERE, "bmp24_5x3_offbits_zero.bmp",
          dib(5, 3, 24, bits24, clr_used=0, size_image=0, off_bits=0))
    # The same picture with six bytes of gap before the bits, which
    # bfOffBits points past.
    gapped = dib(5, 3, 24, b"\xEE" * 6 + bits24, clr_used=0, size_image=0)
    gapped = gapped[:10] + struct.pack("<I", 14 + 40 + 6) + gapped[14:]
    write(HERE, "bmp24_5x3_offbits_60.bmp", gapped)

    # 1 bit, 10 x 2: bottom row 1010101010, top row 1100110011.
    def pack1(bits_row):
        value = 0
        for i, b in enumerate(bits_row):
            value |= b << (31 - i)
        return struct.pack(">I", value)
    bits1 = pack1([1, 0] * 5) + pack1([1, 1, 0, 0, 1, 1, 0, 0, 1, 1])
    write(HERE, "bmp1_10x2_stripes.bmp",
          dib(10, 2, 1, bits1, [(0, 0, 0), (255, 255, 255)]))

    # 4 bits, 3 x 2: bottom row 1 2 3, top row 15 0 9.
    bits4 = bytes([0x12, 0x30, 0, 0, 0xF0, 0x90, 0, 0])
    write(HERE, "bmp4_3x2_nibbles.bmp", dib(3, 2, 4, bits4, PALETTE16))

    # A small drawable bitmap for the tiles and the printed cells: 8 bits,
    # 4 x 4, left half red, right half blue.
    tile = [[1, 1, 3, 3] for _ in range(4)]
    write(HERE, "bmp8_4x4_red_blue.bmp", dib(4, 4, 8, rows_8bit(tile), PALETTE16))

    # ---- Malformed files: each ends with the reader's message (or, where
    # the headers are sound, with nothing drawn that is not there). ----
    good = dib(4, 4, 8, rows_8bit(tile), PALETTE16)

    write(MALFORMED, "empty.bmp", b"")
    write(MALFORMED, "file_header_cut_at_10_bytes.bmp", good[:10])
    write(MALFORMED, "magic_mb_swapped.bmp", b"MB" + good[2:])
    write(MALFORMED, "bfsize_10_below_file_header.bmp",
          good[:2] + struct.pack("<I", 10) + good[6:])
    write(MALFORMED, "bfsize_16_no_room_for_bisize.bmp",
          good[:2] + struct.pack("<I", 16) + good[6:])
    write(MALFORMED, "bfsize_beyond_end_of_file.bmp",
          good[:2] + struct.pack("<I", len(good) + 100) + good[6:])
    write(MALFORMED, "bfsize_ffffffff.bmp",
          good[:2] + struct.pack("<I", 0xFFFFFFFF) + good[6:])
    write(MALFORMED, "bfsize_cuts_info_header_at_30.bmp",
          good[:2] + struct.pack("<I", 14 + 30) + good[6:])
    # A 12-byte OS/2 core header: width, height as 16 bits, planes, bit
    # count, then a 3-byte colour table.
    core = struct.pack("<IHHHH", 12, 2, 2, 1, 8) + b"\0\0\0\xff\xff\xff" + b"\0\1\0\0\1\0\0\0"
    write(MALFORMED, "info_header_size_12_core.bmp",
          struct.pack("<2sIHHI", b"BM", 14 + len(core), 0, 0, 14 + 12 + 6) + core)
    write(MALFORMED, "info_header_size_108_v4.bmp",
          good[:14] + struct.pack("<I", 108) + good[18:])
    write(MALFORMED, "colour_table_past_block_clrused_1000.bmp",
          dib(4, 4, 8, rows_8bit(tile), PALETTE16, clr_used=1000))
    write(MALFORMED, "pixel_rows_past_block.bmp",
          dib(4, 4, 8, rows_8bit(tile)[:8], PALETTE16, size_image=0))
    write(MALFORMED, "offbits_past_end_of_block.bmp",
          dib(4, 4, 8, rows_8bit(tile), PALETTE16, off_bits=len(good) - 4))
    write(MALFORMED, "offbits_5_inside_file_header.bmp",
          dib(4, 4, 8, rows_8bit(tile), PALETTE16, off_bits=5))
    write(MALFORMED, "width_height_65536_size_overflows.bmp",
          dib(65536, 65536, 24, b"\0" * 16, clr_used=0, size_image=0))
    write(MALFORMED, "height_negative_size_overflows.bmp",
          dib(4, -4, 8, rows_8bit(tile), PALETTE16, size_image=0))
    write(MALFORMED, "rle8_sizeimage_past_block.rle",
          dib(6, 4, 8, rle8, PALETTE16, BI_RLE8, size_image=len(rle8) + 50))
    # Sound headers whose pixels we do not draw: the tile stays empty.
    write(MALFORMED, "bitcount_16_no_colour_table.bmp",
          dib(2, 2, 16, b"\0" * 8, clr_used=0, size_image=0))
    write(MALFORMED, "rle8_with_bitcount_4.rle",
          dib(6, 4, 4, rle8, PALETTE16, BI_RLE8))
    # Run-length codes that leave the picture or stop short: drawn as far
    # as they go, nothing outside.
    write(MALFORMED, "rle8_delta_off_picture.rle",
          dib(4, 4, 8, bytes([2, 1, 0, 2, 250, 250, 4, 2, 0, 1]), PALETTE16, BI_RLE8))
    write(MALFORMED, "rle8_literal_cut_short.rle",
          dib(4, 4, 8, bytes([0, 200, 1, 2, 3]), PALETTE16, BI_RLE8))
    write(MALFORMED, "rle8_no_end_of_picture.rle",
          dib(4, 4, 8, bytes([4, 1] * 40), PALETTE16, BI_RLE8))
    write(MALFORMED, "rle4_literal_past_row_end.rle",
          dib(4, 2, 4, bytes([0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1]), PALETTE16, BI_RLE4))

    # A bitmap bomb: 1090 bytes that describe 8192 x 8192 pixels, 64 million
    # of them: five runs of 255 on the bottom row, then the end of the
    # picture; everything else is colour 0. Drawn into a tile, it must cost
    # the tile's pixels, not the picture's.
    write(HERE, "rle8_8192x8192_in_1090_bytes.rle",
          dib(8192, 8192, 8, bytes([255, 1] * 5 + [0, 1]), PALETTE256, BI_RLE8))


if __name__ == "__main__":
    main()
