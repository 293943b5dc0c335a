#!/usr/bin/env python3
"""Reads PNG and animated PNG files with Python's zlib alone, independently of
the libpng that wrote them, for the recorder's tests.

  png_frames.py info FILE              width, height, frames, plays, delay
  png_frames.py frames FILE SCALE      every frame at its own size (each
                                       SCALE x SCALE square checked to be one
                                       colour) as RGB bytes on standard output
  png_frames.py sums FILE SCALE DEMO BITS FIRST
                                       for each frame, its number (from FIRST)
                                       and the FNV-1a 64 checksum that the
                                       frame tests hold for it: ringspin's
                                       320 x 200 frame with its odd lines zero,
                                       in 16- or 32-bit pixels, or tubewarp's
                                       lines 1 to 256 in 5-6-5
  png_frames.py spy FILE...            captured frames of the test spy as RGB
                                       bytes, 5-6-5 widened with low bits zero
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    if data[:8] != SIGNATURE:
        sys.exit("not a PNG file")
    at = 8
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + n]
        (crc,) = struct.unpack(">I", data[at + 8 + n:at + 12 + n])
        if zlib.crc32(kind + body) != crc:
            sys.exit(f"bad CRC in a {kind.decode()} chunk")
        yield kind, body
        at += 12 + n


def unfilter(raw, width, height, bpp):
    """The rows of a deflated image, its five filters undone."""
    stride = width * bpp
    out = bytearray()
    prev = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        row = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        if kind == 0:
            out += row
            prev = row
            continue
        if kind == 2:
            row = bytearray((x + y) & 255 for x, y in zip(row, prev))
            out += row
            prev = row
            continue
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                sys.exit(f"unknown filter {kind}")
        out += row
        prev = row
    return bytes(out)


def decode(path):
    """(width, height, plays, [(delay_num, delay_den, rgb)]) of a PNG or APNG."""
    with open(path, "rb") as f:
        data = f.read()
    width = height = 0
    palette = None
    plays = None
    controls = []  # (fcTL fields, [data parts])
    default = []
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 3, 6) or interlace != 0:
                sys.exit(f"{path}: not 8-bit RGB, RGBA or palette, or interlaced")
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"acTL":
            _, plays = struct.unpack(">II", body)
        elif kind == b"fcTL":
            controls.append((struct.unpack(">IIIIIHHBB", body), []))
        elif kind == b"IDAT":
            (controls[-1][1] if controls else default).append(body)
        elif kind == b"fdAT":
            controls[-1][1].append(body[4:])
    bpp = 1 if palette else 4 if colour == 6 else 3

    def pixels(parts, w, h):
        rows = unfilter(zlib.decompress(b"".join(parts)), w, h, bpp)
        if palette:
            return b"".join(palette[i] for i in rows)
        if bpp == 4:  # a browser's PNG: opaque RGBA
            if any(rows[i] != 255 for i in range(3, len(rows), 4)):
                sys.exit(f"{path}: a pixel is not opaque")
            return b"".join(rows[i:i + 3] for i in range(0, len(rows), 4))
        return rows

    if not controls:
        return width, height, None, [(0, 0, pixels(default, width, height))]
    canvas = bytearray(width * height * 3)
    frames = []
    for (_, w, h, x, y, num, den, dispose, blend), parts in controls:
        if dispose != 0 or blend != 0:
            sys.exit(f"{path}: a frame is disposed or blended, which these clips never are")
        part = pixels(parts, w, h)
        for row in range(h):
            at = ((y + row) * width + x) * 3
            canvas[at:at + w * 3] = part[row * w * 3:(row + 1) * w * 3]
        frames.append((num, den, bytes(canvas)))
    return width, height, plays, frames


def own_size(rgb, width, height, scale):
    """The frame at its own size, each scale x scale square one colour."""
    w, h = width // scale, height // scale
    if w * scale != width or h * scale != height:
        sys.exit(f"{width} x {height} is no whole multiple of scale {scale}")
    out = bytearray()
    for y in range(h):
        line = rgb[y * scale * width * 3:(y * scale + 1) * width * 3]
        small = b"".join(line[x * scale * 3:x * scale * 3 + 3] for x in range(w))
        if b"".join(small[x * 3:x * 3 + 3] * scale for x in range(w)) != line:
            sys.exit(f"line {y * scale}: pixels are not squares of {scale}")
        for k in range(1, scale):
            if rgb[(y * scale + k) * width * 3:(y * scale + k + 1) * width * 3] != line:
                sys.exit(f"line {y * scale + k}: not the line above it again")
        out += small
    return w, h, bytes(out)


def fnv(data):
    h = 14695981039346656037
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def packed(rgb, bits):
    """RGB bytes as the demos' pixels, in little-endian bytes."""
    out = bytearray()
    for i in range(0, len(rgb), 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if bits == 16:
            if r & 7 or g & 3 or b & 7:
                sys.exit("a 16-bit pixel whose low bits are not zero")
            out += struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
        else:
            out += bytes((b, g, r, 0))
    return bytes(out)


def demo_sum(rgb, w, h, demo, bits):
    line = w * 3
    if demo == "ringspin":
        frame = b"".join(rgb[y * line:(y + 1) * line] if y % 2 == 0 else bytes(line) for y in range(h))
        return fnv(packed(frame, bits))
    if rgb[:line] != bytes(line):
        sys.exit("tubewarp's line 0 is not black")
    return fnv(packed(rgb[line:], 16))


def spy_rgb(path):
    with open(path, "rb") as f:
        data = f.read()
    header, _, pixels = data.partition(b"\n")
    _, w, h, bpp = header.split()[:4]
    w, h, bpp = int(w), int(h), int(bpp)
    out = bytearray()
    for i in range(0, w * h * bpp, bpp):
        if bpp == 4:
            out += bytes((pixels[i + 2], pixels[i + 1], pixels[i]))
        else:
            (v,) = struct.unpack("<H", pixels[i:i + 2])
            out += bytes(((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3))
    return bytes(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    if command == "spy":
        for p in sys.argv[2:]:
            sys.stdout.buffer.write(spy_rgb(p))
        return
    width, height, plays, frames = decode(path)
    if command == "info":
        num, den = frames[0][0], frames[0][1]
        print(width, height, len(frames), "still" if plays is None else plays, f"{num}/{den}")
    elif command == "frames":
        scale = int(sys.argv[3])
        for _, _, rgb in frames:
            sys.stdout.buffer.write(own_size(rgb, width, height, scale)[2])
    elif command == "sums":
        scale, demo, bits, first = int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), int(sys.argv[6])
        for n, (_, _, rgb) in enumerate(frames):
            w, h, small = own_size(rgb, width, height, scale)
            print(first + n, f"0x{demo_sum(small, w, h, demo, bits):016x}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
