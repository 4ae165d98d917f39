#!/usr/bin/python3
"""Draws the program's icons (application icon, idle and active tray images) as PNG files.

Run from the resources folder (it writes into icons/ there too); the PNG files it writes are kept in the repository, so the build
does not need this script. Only the standard library is used.
"""

import math
import struct
import zlib

SIZE = 32
SAMPLES = 4  # per axis, for smooth edges


def png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def rounded_square_distance(px, py, half, radius):
    c = SIZE / 2
    qx = abs(px - c) - (half - radius)
    qy = abs(py - c) - (half - radius)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def clock(background, face, ring, hands, hand_angles, square=False, dot=None, size=SIZE):
    """Layers, back to front: optional rounded square, clock face with ring, two hands, a dot.

    Drawn on a SIZE grid and sampled at size pixels a side."""
    scale = SIZE / size
    c = SIZE / 2

    def shade(px, py):
        colour = (0, 0, 0, 0)

        def over(rgb, alpha):
            nonlocal colour
            r, g, b, a = colour
            out = alpha + a * (1 - alpha)
            if out <= 0:
                colour = (0, 0, 0, 0)
                return
            mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out
            colour = (mix(rgb[0], r), mix(rgb[1], g), mix(rgb[2], b), out)

        r = math.hypot(px - c, py - c)
        if square:
            if rounded_square_distance(px, py, 15.5, 6) <= 0:
                over(background, 1.0)
            face_radius = 11.5
        else:
            face_radius = 15.0
        if r <= face_radius:
            over(ring, 1.0)
        if r <= face_radius - 2.5:
            over(face, 1.0)
        for angle, length, width in hand_angles:
            a = math.radians(angle)
            ex, ey = c + length * math.sin(a), c - length * math.cos(a)
            if segment_distance(px, py, c, c, ex, ey) <= width / 2:
                over(hands, 1.0)
        if r <= 1.8:
            over(hands, 1.0)
        if dot is not None:
            (dx, dy, dr, drgb) = dot
            if math.hypot(px - dx, py - dy) <= dr + 1.2:
                over((255, 255, 255), 1.0)
            if math.hypot(px - dx, py - dy) <= dr:
                over(drgb, 1.0)
        return colour

    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade((x + (sx + 0.5) / SAMPLES) * scale,
                                       (y + (sy + 0.5) / SAMPLES) * scale)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(acc[i] / acc[3]) for i in range(3)]
            else:
                rgb = [0, 0, 0]
            row.append((*rgb, round(alpha * 255)))
        pixels.append(row)
    return pixels


HANDS_IDLE = [(0, 9.0, 2.6), (270, 6.0, 2.6)]  # nine o'clock
HANDS_ACTIVE = [(0, 9.0, 2.6), (120, 6.0, 2.6)]

APP_ICON = dict(background=(31, 95, 139), face=(250, 250, 250), ring=(20, 60, 90),
                hands=(31, 95, 139), hand_angles=HANDS_IDLE, square=True)
# The sizes an installed desktop entry's icon is looked up at; the window icon is the 32 one.
for size in (16, 32, 48, 64, 128, 256):
    png(f"icons/korvane-{size}.png", clock(**APP_ICON, size=size))
png("tray-idle.png", clock(background=None, face=(235, 238, 242), ring=(96, 110, 126),
                           hands=(70, 82, 96), hand_angles=HANDS_IDLE))
png("tray-active.png", clock(background=None, face=(228, 246, 233), ring=(38, 150, 72),
                             hands=(25, 110, 52), hand_angles=HANDS_ACTIVE,
                             dot=(25.0, 25.0, 5.0, (38, 170, 72))))
