#!/usr/bin/env python3
"""Draws the application icon and the About window's logo.

Writes, next to this script:
  tembrel.ico  32 x 32, 16 colours (4 bits per pixel) with a transparency mask, for Windows
  icon.png     the same picture as an RGBA PNG, for the Linux desktop and the Qt resource
  logo.bmp     210 x 55, 24-bit uncompressed BMP at 72 dpi

Only the standard library is used, and the letters come from the small bitmap fonts below,
so anyone can redraw the pictures with `python3 draw_pictures.py`. The output is the same on
every run.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The 16 colours of the icon's palette: the classic 4-bit set, so that the .ico keeps
# exactly the colours drawn here.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# Bold 7 x 9 letters for the icon, with strokes two pixels wide so they read at 32 x 32.
ICON_FONT = {
    "M": ["##...##", "###.###", "#######", "##.#.##", "##...##",
          "##...##", "##...##", "##...##", "##...##"],
    "P": ["######.", "##...##", "##...##", "##...##", "######.",
          "##.....", "##.....", "##.....", "##....."],
    "3": [".#####.", "##...##", ".....##", ".....##", "..####.",
          ".....##", ".....##", "##...##", ".#####."],
    "W": ["##...##", "##...##", "##...##", "##...##", "##.#.##",
          "##.#.##", "#######", "###.###", "##...##"],
    "A": ["..###..", ".##.##.", "##...##", "##...##", "##...##",
          "#######", "##...##", "##...##", "##...##"],
    "V": ["##...##", "##...##", "##...##", "##...##", "##...##",
          ".##.##.", ".##.##.", "..###..", "...#..."],
}

# The green mark at the lower left of the icon: a tick, for "converted".
TICK = [
    "........##",
    ".......###",
    "......###.",
    "##...###..",
    "###.###...",
    ".#####....",
    "..###.....",
    "...#......",
]

# A plain 5 x 7 font for the logo.
LOGO_FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "<": ["...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."],
    ">": [".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


class Canvas:
    """A picture as rows of RGBA tuples; alpha 0 is the transparent ground."""

    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour if len(colour) == 4 else colour + (255,)

    def get(self, x, y):
        return self.pixels[y][x]


def draw_glyph(canvas, glyph, left, top, colour_at, scale=1):
    """Draws a glyph's lit cells; colour_at(x, y) gives the colour of each canvas pixel."""
    for row, line in enumerate(glyph):
        for col, cell in enumerate(line):
            if cell != "#":
                continue
            for dy in range(scale):
                for dx in range(scale):
                    x = left + col * scale + dx
                    y = top + row * scale + dy
                    canvas.put(x, y, colour_at(x, y))


def draw_text(canvas, font, text, left, top, colour_at, scale=1, gap=1):
    x = left
    for char in text:
        glyph = font[char]
        draw_glyph(canvas, glyph, x, top, colour_at, scale)
        x += (len(glyph[0]) + gap) * scale
    return x


def text_width(font, text, scale=1, gap=1):
    return sum((len(font[c][0]) + gap) * scale for c in text) - gap * scale


def draw_icon():
    icon = Canvas(32, 32)
    navy, blue = PALETTE[4], PALETTE[12]
    maroon, red = PALETTE[1], PALETTE[9]
    green_dark, green = PALETTE[2], PALETTE[10]
    # Each shape first in its dark shade one pixel down and right, then in its own colour,
    # so that it stands out on light and dark desktops alike.
    for dx, colour in ((1, navy), (0, blue)):
        draw_text(icon, ICON_FONT, "MP3", 6 + dx, 2 + dx, lambda x, y, c=colour: c, gap=2)
    for dx, colour in ((1, maroon), (0, red)):
        draw_text(icon, ICON_FONT, "WAV", 6 + dx, 13 + dx, lambda x, y, c=colour: c, gap=2)
    for dx, colour in ((1, green_dark), (0, green)):
        draw_glyph(icon, TICK, 0 + dx, 23 + dx, lambda x, y, c=colour: c)
    return icon


def lerp(a, b, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def draw_logo():
    width, height = 210, 55
    logo = Canvas(width, height)
    # A deep blue ground that darkens downwards but never reaches black, so that the logo's
    # edges stay visible on the black About window.
    for y in range(height):
        row_colour = lerp((0, 40, 110), (0, 8, 40), y / (height - 1))
        for x in range(width):
            logo.put(x, y, row_colour)
    # A thin light frame along the top, left and right edges.
    for x in range(width):
        logo.put(x, 0, (90, 170, 255))
    for y in range(height):
        logo.put(0, y, (90, 170, 255))
        logo.put(width - 1, y, (90, 170, 255))

    # The name, four pixels per font cell, with a dark shadow and a light-to-blue fill.
    scale, gap = 4, 1
    name = "TEMBREL"
    left = (width - text_width(LOGO_FONT, name, scale, gap)) // 2
    top = 4
    draw_text(logo, LOGO_FONT, name, left + 2, top + 2, lambda x, y: (0, 0, 20), scale, gap)

    def name_fill(x, y):
        return lerp((200, 240, 255), (0, 128, 255), (y - top) / (7 * scale - 1))

    draw_text(logo, LOGO_FONT, name, left, top, name_fill, scale, gap)

    # A sound wave under the name: a sine that swells towards the middle.
    wave_mid = 40
    for x in range(4, width - 4):
        swell = math.sin(math.pi * (x - 4) / (width - 9))
        y = wave_mid + round(4 * swell * math.sin(x * 0.45))
        for yy in range(min(y, wave_mid), max(y, wave_mid) + 1):
            logo.put(x, yy, (255, 150, 40) if yy == y else (150, 70, 20))

    # The two formats, small, at the right end of the wave.
    caption = "MP3 <-> WAV"
    cap_left = width - 6 - text_width(LOGO_FONT, caption)
    for x in range(cap_left - 3, width - 3):
        for y in range(wave_mid - 5, wave_mid + 6):
            logo.put(x, y, (0, 20, 60))
    draw_text(logo, LOGO_FONT, caption, cap_left, wave_mid - 3, lambda x, y: (255, 255, 255))

    # A rule that closes the frame below the wave.
    for x in range(width):
        logo.put(x, height - 6, (90, 170, 255))
    return logo


def bmp_bytes(canvas, dpi=72):
    """24-bit uncompressed BMP, rows bottom-up and padded to four bytes."""
    row_size = (canvas.width * 3 + 3) // 4 * 4
    pixel_bytes = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray()
        for x in range(canvas.width):
            r, g, b, _ = canvas.get(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixel_bytes += row
    pixels_per_metre = round(dpi / 0.0254)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0,
                       len(pixel_bytes), pixels_per_metre, pixels_per_metre, 0, 0)
    offset = 14 + len(info)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), 0, 0, offset)
    return header + info + bytes(pixel_bytes)


def png_bytes(canvas):
    """8-bit RGBA PNG without filtering."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)
        for x in range(canvas.width):
            raw += bytes(canvas.get(x, y))
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(canvas):
    """One 32 x 32 image, 4 bits per pixel over PALETTE, with a 1-bit transparency mask."""
    size = canvas.width
    index = {colour: i for i, colour in enumerate(PALETTE)}
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):
        nibbles = []
        bits = []
        for x in range(size):
            r, g, b, a = canvas.get(x, y)
            transparent = a == 0
            # Transparent pixels are black in the colour image so that the mask alone decides.
            nibbles.append(0 if transparent else index[(r, g, b)])
            bits.append(1 if transparent else 0)
        for i in range(0, size, 2):
            xor.append(nibbles[i] << 4 | nibbles[i + 1])
        for i in range(0, size, 8):
            byte = 0
            for bit in bits[i:i + 8]:
                byte = byte << 1 | bit
            mask.append(byte)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    # The height of an icon's bitmap counts the colour image and the mask together.
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                       len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    icon = draw_icon()
    logo = draw_logo()
    outputs = {
        "tembrel.ico": ico_bytes(icon),
        "icon.png": png_bytes(icon),
        "logo.bmp": bmp_bytes(logo),
    }
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
