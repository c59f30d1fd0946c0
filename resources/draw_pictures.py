#!/usr/bin/env python3
"""Draws the application icon and the About window's logo.

Writes, next to this script:
  tembrel.ico  32 x 32, 16 colours (4 bits per pixel) with a transparency mask, for Windows
  icon.png     the same picture as an RGBA PNG, for the Linux desktop and the Qt resource
  logo.bmp     210 x 55, 24-bit uncompressed BMP at 72 dpi
  icons/NxN.png  the icon at the other sizes of the desktop's icon theme (16 to 256), each
               drawn for its size: cells of a smaller font up to 24, antialiased strokes
               from 48 up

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


# A small 3 x 5 font, for the 16 x 16 icon.
SMALL_FONT = {
    "M": ["#.#", "###", "#.#", "#.#", "#.#"],
    "P": ["##.", "#.#", "##.", "#..", "#.."],
    "3": ["##.", "..#", ".##", "..#", "##."],
    "W": ["#.#", "#.#", "#.#", "###", "#.#"],
    "A": [".#.", "#.#", "###", "#.#", "#.#"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."],
}

SMALL_TICK = [
    ".....#",
    "#...#.",
    ".#.#..",
    "..#...",
]

MID_TICK = [
    ".......#",
    "......##",
    "#....##.",
    "##..##..",
    ".####...",
    "..##....",
]

# The icon's pixel sizes that are drawn cell by cell, each with a font and a layout of its
# own: font, gap between letters, left edge of the letters, top of "MP3", top of "WAV", the
# tick and its left and top, and whether the shapes get their shade (at 16 pixels the shade
# would fill the gaps of the one-pixel strokes). 32 x 32 is the picture the window and the
# Windows icon use.
PIXEL_ICONS = {
    16: (SMALL_FONT, 1, 5, 1, 8, SMALL_TICK, 0, 12, False),
    22: (LOGO_FONT, 1, 4, 0, 8, MID_TICK, 0, 15, True),
    24: (LOGO_FONT, 1, 6, 1, 9, MID_TICK, 0, 17, True),
    32: (ICON_FONT, 2, 6, 2, 13, TICK, 0, 23, True),
}

# The sizes above 32 are drawn as strokes rather than cells, so that they are sharp at their
# own size: antialiased lines on the 32 x 32 layout, one unit being size / 32 pixels.
VECTOR_ICON_SIZES = (48, 64, 128, 256)

ICON_COLOURS = {
    "mp3": (PALETTE[4], PALETTE[12]),   # navy shade, blue
    "wav": (PALETTE[1], PALETTE[9]),    # maroon shade, red
    "tick": (PALETTE[2], PALETTE[10]),  # dark green shade, green
}


def draw_pixel_icon(size):
    font, gap, left, mp3_top, wav_top, tick, tick_left, tick_top, shaded = PIXEL_ICONS[size]
    icon = Canvas(size, size)
    offsets = (1, 0) if shaded else (0,)
    # Each shape first in its dark shade one pixel down and right, then in its own colour,
    # so that it stands out on light and dark desktops alike.
    for text, top, colours in (("MP3", mp3_top, ICON_COLOURS["mp3"]),
                               ("WAV", wav_top, ICON_COLOURS["wav"])):
        for dx, colour in zip(offsets, colours[-len(offsets):]):
            draw_text(icon, font, text, left + dx, top + dx, lambda x, y, c=colour: c, gap=gap)
    for dx, colour in zip(offsets, ICON_COLOURS["tick"][-len(offsets):]):
        draw_glyph(icon, tick, tick_left + dx, tick_top + dx, lambda x, y, c=colour: c)
    return icon


def arc(cx, cy, rx, ry, start, end, steps=24):
    """Points of an elliptic arc, angles in degrees, y downwards."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps)))
            for i in range(steps + 1)]


# The letters of the 32 x 32 icon as centre lines in their 7 x 9 cell, drawn two units wide,
# so that their outer edges meet the cell's like the bold cells do.
STROKE_FONT = {
    "M": [[(1, 8), (1, 1), (3.5, 4.5), (6, 1), (6, 8)]],
    "P": [[(1, 8), (1, 1), (4.25, 1)] + arc(4.25, 2.75, 1.75, 1.75, -90, 90)
          + [(1, 4.5)]],
    "3": [arc(3.8, 2.8, 2.2, 1.8, 200, 450) + arc(3.8, 6.2, 2.2, 1.6, -90, 160)],
    "W": [[(1, 1), (1, 8), (3.5, 4.8), (6, 8), (6, 1)]],
    "A": [[(1, 8), (1, 3.5)] + arc(3.5, 3.5, 2.5, 2.5, 180, 360) + [(6, 8)],
          [(1, 5.8), (6, 5.8)]],
    "V": [[(1, 1), (1, 4.5), (3.5, 8), (6, 4.5), (6, 1)]],
}
STROKE_TICK = [[(1, 4), (3.5, 6.6), (9, 1)]]

SUPERSAMPLING = 4


def capsule_span(a, b, radius, y):
    """The x interval where the row y meets the points within radius of segment a-b."""
    spans = []
    for px, py in (a, b):
        dy = y - py
        if abs(dy) <= radius:
            half = math.sqrt(radius * radius - dy * dy)
            spans.append((px - half, px + half))
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    if length > 0:
        # Points whose projection falls on the segment and whose distance from the line is
        # at most radius: each condition is linear in x, so together they give an interval.
        lo, hi = -math.inf, math.inf
        for coefficient, constant, low, high in (
                (dx, dy * (y - ay), 0.0, length * length),
                (-dy, dx * (y - ay), -radius * length, radius * length)):
            # low <= coefficient * (x - ax) + constant <= high
            if abs(coefficient) < 1e-12:
                if not low <= constant <= high:
                    lo, hi = math.inf, -math.inf
                continue
            x1 = ax + (low - constant) / coefficient
            x2 = ax + (high - constant) / coefficient
            lo, hi = max(lo, min(x1, x2)), min(hi, max(x1, x2))
        if lo <= hi:
            spans.append((lo, hi))
    if not spans:
        return None
    # A capsule is convex, so its pieces on one row join into one interval.
    return min(s[0] for s in spans), max(s[1] for s in spans)


def stroke_coverage(size, polylines, width):
    """Fraction of each pixel covered by the strokes, polylines given in pixels."""
    fine = size * SUPERSAMPLING
    mask = bytearray(fine * fine)
    radius = width * SUPERSAMPLING / 2
    for line in polylines:
        points = [(x * SUPERSAMPLING, y * SUPERSAMPLING) for x, y in line]
        for a, b in zip(points, points[1:]):
            top = max(0, math.floor(min(a[1], b[1]) - radius))
            bottom = min(fine - 1, math.ceil(max(a[1], b[1]) + radius))
            for row in range(top, bottom + 1):
                span = capsule_span(a, b, radius, row + 0.5)
                if span is None:
                    continue
                first = max(0, math.ceil(span[0] - 0.5))
                last = min(fine - 1, math.floor(span[1] - 0.5))
                if first <= last:
                    mask[row * fine + first:row * fine + last + 1] = b"\1" * (last - first + 1)
    samples = SUPERSAMPLING * SUPERSAMPLING
    coverage = [[0.0] * size for _ in range(size)]
    for y in range(size):
        rows = [mask[(y * SUPERSAMPLING + i) * fine:(y * SUPERSAMPLING + i + 1) * fine]
                for i in range(SUPERSAMPLING)]
        for x in range(size):
            lit = sum(sum(row[x * SUPERSAMPLING:(x + 1) * SUPERSAMPLING]) for row in rows)
            coverage[y][x] = lit / samples
    return coverage


def paint(canvas, coverage, colour):
    """Lays colour over the canvas with the coverage as its opacity."""
    for y in range(canvas.height):
        for x in range(canvas.width):
            alpha = coverage[y][x]
            if alpha == 0:
                continue
            r, g, b, a = canvas.get(x, y)
            under = a / 255
            out = alpha + under * (1 - alpha)
            mixed = tuple(round((c * alpha + u * under * (1 - alpha)) / out)
                          for c, u in zip(colour, (r, g, b)))
            canvas.put(x, y, mixed + (round(out * 255),))


def draw_vector_icon(size):
    unit = size / 32
    icon = Canvas(size, size)
    shapes = []
    for text, top, colours in (("MP3", 2, ICON_COLOURS["mp3"]), ("WAV", 13, ICON_COLOURS["wav"])):
        lines = []
        for i, char in enumerate(text):
            left = 6 + i * 9
            lines += [[(left + x, top + y) for x, y in line] for line in STROKE_FONT[char]]
        shapes.append((lines, colours))
    shapes.append(([[(x, 23 + y) for x, y in line] for line in STROKE_TICK],
                   ICON_COLOURS["tick"]))
    for lines, colours in shapes:
        for offset, colour in zip((1, 0), colours):
            in_pixels = [[((x + offset) * unit, (y + offset) * unit) for x, y in line]
                         for line in lines]
            paint(icon, stroke_coverage(size, in_pixels, 2 * unit), colour)
    return icon


def draw_icon(size=32):
    return draw_pixel_icon(size) if size in PIXEL_ICONS else draw_vector_icon(size)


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
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for size in sorted(set(PIXEL_ICONS) | set(VECTOR_ICON_SIZES)):
        if size != 32:
            outputs[os.path.join("icons", f"{size}x{size}.png")] = png_bytes(draw_icon(size))
    for name, data in outputs.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
