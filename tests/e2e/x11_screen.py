#!/usr/bin/env python3
"""Reads the screen of an X server the way a person sees it: pixels and screenshots of the root
window, through one connection kept open for the whole scenario.

  x11_screen.py DISPLAY        (":N"; reads requests from stdin, one per line)

  pixel LEFT TOP X Y [X Y ...]   one "R G B" line per point ("- - -" outside the screen)
  png LEFT TOP WIDTH HEIGHT OUT  the rectangle as an 8-bit RGB PNG (black outside the screen)
  digest LEFT TOP WIDTH HEIGHT   a line "digest=HEX" that changes whenever the rectangle does

Each answer ends with a line "end=0", or "end=1" after an "error=..." line. LEFT and TOP place the
client area on the screen; X and Y are client pixels.

A capture costs one GetImage request of the rectangle it needs, not a process per poll and a copy
of the whole screen: a scenario polls the screen hundreds of times. Only true-colour visuals of 24 or 32 bits per
pixel are read, which is what Xvfb at depth 24 gives.
"""
import hashlib
import socket
import struct
import sys
import zlib

GET_IMAGE = 73
Z_PIXMAP = 2


class X11Error(Exception):
    pass


def _pad4(n):
    return (n + 3) & ~3


def _mask_shift(mask):
    if mask == 0:
        raise X11Error("a colour mask of the root visual is zero")
    shift = 0
    while not (mask >> shift) & 1:
        shift += 1
    return shift, mask >> shift


class Screen:
    def __init__(self, display):
        if not display.startswith(":"):
            raise X11Error("only local displays (\":N\") are read, not %r" % display)
        number = display[1:].split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect("/tmp/.X11-unix/X" + number)
        # Little-endian, protocol 11.0, no authorisation: the server is our own Xvfb.
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            reason = self._read(struct.unpack_from("<H", head, 6)[0] * 4)[: head[1]]
            raise X11Error("the server refused the connection: %s" % reason.decode("latin-1"))
        self._parse_setup(self._read(struct.unpack_from("<H", head, 6)[0] * 4))

    def _read(self, count):
        chunks, got = [], 0
        while got < count:
            chunk = self.sock.recv(count - got)
            if not chunk:
                raise X11Error("the server closed the connection")
            chunks.append(chunk)
            got += len(chunk)
        return b"".join(chunks)

    def _parse_setup(self, data):
        vendor_length, = struct.unpack_from("<H", data, 16)
        format_count = data[21]
        self.msb_first = data[22] == 1
        at = 32 + _pad4(vendor_length)
        bits_by_depth = {}
        for _ in range(format_count):
            depth, bits_per_pixel, scanline_pad = struct.unpack_from("<BBB", data, at)
            bits_by_depth[depth] = (bits_per_pixel, scanline_pad)
            at += 8
        (self.root, self.width, self.height, root_visual, root_depth,
         depth_count) = struct.unpack_from("<I16xHH8xI2xBB", data, at)
        at += 40
        masks = None
        for _ in range(depth_count):
            _depth, visual_count = struct.unpack_from("<BxH4x", data, at)
            at += 8
            for _ in range(visual_count):
                visual, red, green, blue = struct.unpack_from("<I4xIII4x", data, at)
                if visual == root_visual:
                    masks = (red, green, blue)
                at += 24
        if masks is None or root_depth not in bits_by_depth:
            raise X11Error("the root visual is not described by the server")
        self.bits_per_pixel, self.scanline_pad = bits_by_depth[root_depth]
        if self.bits_per_pixel not in (24, 32):
            raise X11Error("%d bits per pixel, expected 24 or 32" % self.bits_per_pixel)
        self.masks = [_mask_shift(m) for m in masks]

    def _request_image(self, x, y, width, height):
        self.sock.sendall(struct.pack("<BBHIhhHHI", GET_IMAGE, Z_PIXMAP, 5, self.root, x, y, width, height,
                                      0xFFFFFFFF))

    def _image_reply(self):
        head = self._read(32)
        if head[0] == 0:
            raise X11Error("GetImage failed with X error %d" % head[1])
        return self._read(struct.unpack_from("<I", head, 4)[0] * 4)

    def _row_bytes(self, width):
        bits = width * self.bits_per_pixel
        pad = self.scanline_pad
        return (bits + pad - 1) // pad * pad // 8

    def _rgb(self, raw):
        value = int.from_bytes(raw, "big" if self.msb_first else "little")
        return tuple(((value >> shift) & bits) * 255 // bits for shift, bits in self.masks)

    def pixels(self, points):
        """The colour at each (x, y) of the screen, None outside it; one round trip for all."""
        inside = [(x, y) for x, y in points if 0 <= x < self.width and 0 <= y < self.height]
        for x, y in inside:
            self._request_image(x, y, 1, 1)
        step = self.bits_per_pixel // 8
        found = [self._rgb(self._image_reply()[:step]) for _ in inside]
        colours = iter(found)
        return [next(colours) if 0 <= x < self.width and 0 <= y < self.height else None for x, y in points]

    def rgb_rows(self, left, top, width, height):
        """Rows of packed RGB bytes of the rectangle; black where it leaves the screen."""
        x0, x1 = max(left, 0), min(left + width, self.width)
        y0, y1 = max(top, 0), min(top + height, self.height)
        black = bytes(width * 3)
        if x0 >= x1 or y0 >= y1:
            return [black] * height
        self._request_image(x0, y0, x1 - x0, y1 - y0)
        data = self._image_reply()
        stride, step, count = self._row_bytes(x1 - x0), self.bits_per_pixel // 8, x1 - x0
        lanes = self._byte_lanes()
        rows = []
        for y in range(top, top + height):
            if not y0 <= y < y1:
                rows.append(black)
                continue
            src = data[(y - y0) * stride: (y - y0) * stride + count * step]
            row = bytearray(width * 3)
            out = (x0 - left) * 3
            if lanes:
                part = bytearray(count * 3)
                for channel, lane in enumerate(lanes):
                    part[channel::3] = src[lane::step]
                row[out: out + count * 3] = part
            else:
                for i in range(count):
                    row[out + i * 3: out + i * 3 + 3] = bytes(self._rgb(src[i * step: i * step + step]))
            rows.append(bytes(row))
        return rows

    def _byte_lanes(self):
        """The byte index of red, green and blue within a pixel, when each is a whole byte."""
        step = self.bits_per_pixel // 8
        lanes = []
        for shift, bits in self.masks:
            if bits != 0xFF or shift % 8:
                return None
            byte = shift // 8
            lanes.append(step - 1 - byte if self.msb_first else byte)
        return lanes


def _png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 on every row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB, not interlaced
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_png_chunk(b"IHDR", header))
        f.write(_png_chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(_png_chunk(b"IEND", b""))


def answer(screen, words):
    if len(words) >= 5 and words[0] == "pixel" and len(words) % 2 == 1:
        left, top = int(words[1]), int(words[2])
        numbers = [int(v) for v in words[3:]]
        points = [(left + x, top + y) for x, y in zip(numbers[0::2], numbers[1::2])]
        return ["- - -" if c is None else "%d %d %d" % c for c in screen.pixels(points)]
    if len(words) == 6 and words[0] == "png":
        left, top, width, height = (int(v) for v in words[1:5])
        if width <= 0 or height <= 0:
            raise X11Error("empty rectangle")
        write_png(words[5], width, height, screen.rgb_rows(left, top, width, height))
        return []
    if len(words) == 5 and words[0] == "digest":
        left, top, width, height = (int(v) for v in words[1:5])
        rows = screen.rgb_rows(left, top, width, height)
        return ["digest=" + hashlib.blake2b(b"".join(rows), digest_size=16).hexdigest()]
    raise X11Error("unknown request: %s" % " ".join(words))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    screen = Screen(argv[1])
    for line in sys.stdin:
        try:
            lines = answer(screen, line.split())
            lines.append("end=0")
        except (OSError, ValueError, X11Error) as error:
            lines = ["error=%s" % error, "end=1"]
        sys.stdout.write("\n".join(lines) + "\n")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (OSError, X11Error) as error:
        sys.stderr.write("x11_screen: %s\n" % error)
        sys.exit(1)
