#!/usr/bin/env python3
"""xwd_to_png.py IN.xwd OUT.png [X Y W H]: an X window dump (xwd, 24/32-bit ZPixmap) as a PNG,
optionally cut to a rectangle. Only the standard library: no imaging package on the machine."""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colours = fields[19]
    if bits_per_pixel not in (24, 32) or depth not in (24, 32):
        raise SystemExit(f"unsupported xwd: {bits_per_pixel} bits per pixel, depth {depth}")
    pixels = data[header_size + colours * 12 :]
    order = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        step = bits_per_pixel // 8
        line = pixels[y * bytes_per_line : y * bytes_per_line + width * step]
        if step == 4:
            values = struct.unpack(f"{order}{width}I", line)
        else:
            values = [
                int.from_bytes(line[i : i + 3], "little" if byte_order == 0 else "big")
                for i in range(0, len(line), 3)
            ]
        rows.append(
            bytes(
                channel
                for v in values
                for channel in ((v >> shifts[0]) & 255, (v >> shifts[1]) & 255, (v >> shifts[2]) & 255)
            )
        )
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (
            struct.pack(">I", len(body))
            + kind
            + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
        )

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main():
    if sys.argv[1] == "--dark":
        _, _, rows = read_xwd(sys.argv[2])
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        dark = 0
        for row in rows[y : y + h]:
            for i in range(x * 3, (x + w) * 3, 3):
                dark += row[i] + row[i + 1] + row[i + 2] < 3 * 100
        print(dark)
        return
    width, height, rows = read_xwd(sys.argv[1])
    if len(sys.argv) == 7:
        x, y, w, h = (int(v) for v in sys.argv[3:7])
        rows = [row[x * 3 : (x + w) * 3] for row in rows[y : y + h]]
        width, height = w, h
    write_png(sys.argv[2], width, height, rows)


if __name__ == "__main__":
    main()
