#!/usr/bin/env python3
"""Writes mnemocodec_oracle.json: mnemonic fields cut out of byte strings,
with the text, success flag and typed value that each must decode to.

The expected values are computed here without the workbench's code: the bit
string is one Python integer (bit k is bit k mod 8 of byte k div 8), numbers
are read with struct, and texts follow Qt's QString::number(v, 'g', 6)
(correctly rounded to 6 significant digits, ties away from zero, no sign on a
zero, exponent form below 1e-4 and from 1e6 on, "nan", "inf", "-inf").

Run it again only to change the cases: python3 make_mnemocodec_oracle.py
"""
import json
import math
import random
import struct
from decimal import Decimal, ROUND_HALF_UP
from pathlib import Path

NUMBERS = {  # type: (struct format, byte count, variant kind)
    "UInt16": ("H", 2, "int"),
    "Int16": ("h", 2, "int"),
    "UInt32": ("I", 4, "uint"),
    "Int32": ("i", 4, "int"),
    "UInt64": ("Q", 8, "ulonglong"),
    "Int64": ("q", 8, "longlong"),
    "Float": ("f", 4, "float"),
    "Double": ("d", 8, "double"),
}
ENDIANS = ("Little-Endian", "Big-Endian")


def qt_general6(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    if x == 0:
        return "0"
    exact = Decimal(x)
    sign = "-" if exact < 0 else ""
    exact = abs(exact)
    exponent = exact.adjusted()
    mantissa = exact.scaleb(-exponent).quantize(Decimal("1.00000"), rounding=ROUND_HALF_UP)
    if mantissa >= 10:
        exponent += 1
        mantissa = exact.scaleb(-exponent).quantize(Decimal("1.00000"), rounding=ROUND_HALF_UP)
    digits = str(mantissa).replace(".", "")
    if exponent < -4 or exponent >= 6:
        tail = digits[1:].rstrip("0")
        body = digits[0] + ("." + tail if tail else "")
        return "%s%se%s%02d" % (sign, body, "+" if exponent >= 0 else "-", abs(exponent))
    if exponent >= 0:
        whole, fraction = digits[: exponent + 1], digits[exponent + 1:]
    else:
        whole, fraction = "0", "0" * (-exponent - 1) + digits
    fraction = fraction.rstrip("0")
    return sign + whole + ("." + fraction if fraction else "")


def packed_field(data, start, stop):
    """The packing: (ok, bytes)."""
    bits = len(data) * 8
    if stop >= bits or stop + 1 < start:
        return False, b""
    width = stop + 1 - start
    value = (int.from_bytes(data, "little") >> start) & ((1 << width) - 1)
    return True, value.to_bytes((width + 7) // 8, "little")


def expect(data, start, stop, type_name, endian):
    big_endian = endian == "Big-Endian"
    bits = len(data) * 8
    frame = int.from_bytes(data, "little")
    width = (stop - start + 1) & 0xFFFF
    if type_name == "Bool":
        ok = width == 1 and start < bits
        bit = (frame >> start) & 1 if ok else 0
        return ok, str(bit), ("bool", "true" if bit else "false")
    if type_name in ("UInt8", "Int8"):
        ok = width == 8 and start <= stop and stop < bits
        byte = (frame >> start) & 0xFF if ok else 0
        number = struct.unpack("b" if type_name == "Int8" else "B", bytes([byte]))[0]
        return ok, str(number), ("int", str(number))
    if type_name in NUMBERS:
        fmt, size, kind = NUMBERS[type_name]
        ok, packed = packed_field(data, start, stop)
        chunk = packed[:size] if len(packed) >= size else bytes(size)
        order = ">" if big_endian else "<"
        number = struct.unpack(order + fmt, chunk)[0]
        if kind in ("float", "double"):
            pattern = int.from_bytes(chunk, "big" if big_endian else "little")
            return ok, qt_general6(number), (kind, "%x" % pattern)
        return ok, str(number), (kind, str(number))
    if type_name == "Ascii":
        ok, packed = packed_field(data, start, stop)
        if big_endian:
            packed = packed[::-1]
        text = packed.split(b"\0")[0].decode("utf-8")
        return ok, text, ("bytes", packed.hex())
    if type_name == "Hexa":
        ok, packed = packed_field(data, start, stop)
        if not big_endian:
            packed = packed[::-1]
        return ok, ("0x" + packed.hex()) if packed else "", ("bytes", packed.hex().encode().hex())
    return False, "", ("invalid", "")


def place(value_bytes, start, size, rng):
    """A byte string of `size` bytes holding value_bytes as packed field bytes
    from bit `start` on, with random bits around the field."""
    width = len(value_bytes) * 8
    noise = rng.getrandbits(size * 8)
    mask = ((1 << width) - 1) << start
    frame = (noise & ~mask) | (int.from_bytes(value_bytes, "little") << start)
    return frame.to_bytes(size, "little")


def cases():
    rng = random.Random(22)
    rows = []

    def add(data, start, stop, type_name, endian, note):
        rows.append((data, start, stop, type_name, endian, note))

    # Limits and unusual bit patterns of every number type, in both byte
    # orders, byte-aligned and not.
    limits = {
        "UInt16": [0, 1, 0x1234, 0xFFFF],
        "Int16": [-32768, -1, 0, 32767],
        "UInt32": [0, 0xDEADBEEF, 0xFFFFFFFF],
        "Int32": [-2**31, -2, 2**31 - 1],
        "UInt64": [0, 2**53 + 1, 2**64 - 1],
        "Int64": [-2**63, -2**53 - 1, 2**63 - 1],
        "Float": [1.0, -2.5, 123456.5, -123456.5, 0.1, 999999.5, 1e-5, 3.4028234663852886e38],
        "Double": [1.0, -0.1, 123456.5, 2.0**-1074, 2.2250738585072014e-308, 1.7976931348623157e308, 1e100],
    }
    patterns = {
        "Float": [0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F800000, 0xFF800000,
                  0x7FC00000, 0xFFC00001, 0x7FA00001, 0x3F800000],
        "Double": [0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x7FF0000000000000,
                   0xFFF0000000000000, 0x7FF8000000000000, 0xFFF8000000000123, 0x7FF4000000000001],
    }
    for type_name, (fmt, size, _) in NUMBERS.items():
        for endian in ENDIANS:
            order = ">" if endian == "Big-Endian" else "<"
            fields = [struct.pack(order + fmt, v) for v in limits[type_name]]
            for pattern in patterns.get(type_name, []):
                fields.append(pattern.to_bytes(size, "big" if order == ">" else "little"))
            for field in fields:
                for start in (0, 8, 3, 13):
                    frame_size = (start + size * 8 + 7) // 8 + rng.randrange(0, 3)
                    data = place(field, start, frame_size, rng)
                    add(data, start, start + size * 8 - 1, type_name, endian, "limit")

    # One-byte and one-bit types at every offset of a byte.
    for type_name in ("UInt8", "Int8"):
        for value in (0, 1, 0x7F, 0x80, 0xDA, 0xFF):
            for start in range(0, 9):
                data = place(bytes([value]), start, 3, rng)
                add(data, start, start + 7, type_name, rng.choice(ENDIANS), "byte")
    for start in range(0, 16):
        data = bytes([rng.randrange(256), rng.randrange(256)])
        add(data, start, start, "Bool", rng.choice(ENDIANS), "bit")

    # Random fields of every type and width.
    all_types = list(NUMBERS) + ["UInt8", "Int8", "Bool", "Ascii", "Hexa"]
    for _ in range(300):
        type_name = rng.choice(all_types)
        size = rng.randrange(1, 17)
        data = bytes(rng.randrange(256) for _ in range(size))
        start = rng.randrange(0, size * 8)
        stop = rng.randrange(start, size * 8)
        add(data, start, stop, type_name, rng.choice(ENDIANS), "random")

    # Text fields, aligned and shifted by three bits.
    for text in (b"AB", b"AB\0C", b"Hello, FIP", "Zürich".encode("utf-8"), b"\0XY"):
        for start in (0, 3):
            data = place(text, start, len(text) + 1, rng)
            for endian in ENDIANS:
                add(data, start, start + len(text) * 8 - 1, "Ascii", endian, "text")
                add(data, start, start + len(text) * 8 - 1, "Hexa", endian, "text")

    # Missing bits, odd widths and names that are not types.
    for type_name in all_types:
        for endian in ENDIANS:
            add(b"", 0, 0, type_name, endian, "empty")
            add(b"\x12\x34", 0, 16, type_name, endian, "stop one past the end")
            add(b"\x12\x34", 0, 15, type_name, endian, "two bytes")
            add(b"\x12\x34\x56", 10, 9, type_name, endian, "stop one below start")
            add(b"\x12\x34\x56", 10, 3, type_name, endian, "stop far below start")
            add(b"\xff" * 4, 65535, 6, type_name, endian, "width wraps to 8")
    for name in ("uint16", "Float32", "", "Bool "):
        add(b"\x12\x34", 0, 15, name, "Little-Endian", "unknown type")
    add(b"\x12\x34", 0, 15, "UInt16", "big-endian", "other endianness text")
    return rows


def main():
    out = []
    for data, start, stop, type_name, endian, note in cases():
        try:
            ok, text, (kind, value) = expect(data, start, stop, type_name, endian)
        except UnicodeDecodeError:
            continue  # Text that is not UTF-8 is left to Qt's own decoder.
        out.append({
            "note": note, "bytes": data.hex(), "start": start, "stop": stop, "type": type_name,
            "endianness": endian, "ok": ok, "text": text, "variant": kind, "value": value,
        })
    target = Path(__file__).with_name("mnemocodec_oracle.json")
    lines = ",\n".join(json.dumps(case, ensure_ascii=False) for case in out)
    target.write_text("[\n" + lines + "\n]\n", encoding="utf-8")
    print("%d cases written to %s" % (len(out), target))


if __name__ == "__main__":
    main()
