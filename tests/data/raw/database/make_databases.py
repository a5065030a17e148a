#!/usr/bin/python3
"""Writes the raw-settings database fixtures beside this script.

Run with /usr/bin/python3; the outputs are committed. Keys are MD5 digests of
short texts, so the tests can make them the same way.
"""
import hashlib
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def key(text):
    return hashlib.md5(text.encode()).digest()


def fold(k):
    words = struct.unpack(">4I", k)
    return words[0] ^ words[1] ^ words[2] ^ words[3]


def values_block(e, length, stamp, wb_mode, wb, params, flags, crop, orientation,
                 rating, crop_mode, crop_w, crop_h, curve, profile):
    body = struct.pack(e + "IIQIdd", length, 1, stamp, wb_mode, wb[0], wb[1])
    body += struct.pack(e + "19i", *params)
    body += bytes(1 if f else 0 for f in flags)
    body += struct.pack(e + "5iIi", *crop, orientation, rating)
    body += struct.pack(e + "Iii", crop_mode, crop_w, crop_h)
    body += struct.pack(e + "I", len(curve))
    pts = list(curve) + [(0, 0)] * (16 - len(curve))
    body += b"".join(bytes([second, first]) for first, second in pts)
    body += profile.encode().ljust(32, b"\0")
    return body[:length]


def full_values(e, length, crop_mode=1):
    return values_block(e, length, 1700000000, 3, (5000.0, 10.0),
                        [i * 10 - 50 for i in range(19)], (1, 0, 1, 0),
                        (100000, 200000, 900000, 800000, -1500000), 6, 4,
                        crop_mode, 3000, 2000, [(0, 0), (128, 140), (255, 255)],
                        "Camera Neutral")


def packet_block(e, packet):
    return struct.pack(e + "IIQI", 20 + len(packet), 2, 1700000123, len(packet)) + packet


def database(e, buckets, records, magic=b"WZDB", size_word=0, chains=None):
    """records: list of (key, tag, block). Records are chained per bucket in
    the given order unless `chains` gives the next offsets by index."""
    table_end = 16 + 8 * buckets
    offsets, blob, pos = [], b"", table_end
    for k, tag, block in records:
        offsets.append(pos)
        pos += 32 + len(block)
    nexts = [0] * len(records)
    heads = [0] * buckets
    if chains is None:
        last = {}
        for i, (k, _, _) in enumerate(records):
            b = fold(k) % buckets
            if b in last:
                nexts[last[b]] = offsets[i]
            else:
                heads[b] = offsets[i]
            last[b] = i
    else:
        heads, nexts = chains(offsets)
    for i, (k, tag, block) in enumerate(records):
        blob += struct.pack(e + "Q", nexts[i]) + tag + k + b"\0\0\0\0" + block
    magic_word = struct.unpack(">I", magic)[0]
    head = struct.pack(e + "IIII", magic_word, 1, buckets, size_word)
    head += b"".join(struct.pack(e + "Q", h) for h in heads)
    return head + blob


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    for name, e in (("big-endian.db", ">"), ("little-endian.db", "<")):
        records = [
            (key("other tag"), b"Xxxx", full_values(e, 224)),
            (key("full"), b"Tnox", full_values(e, 224)),
            (key("packet"), b"Tnox", packet_block(e, b"<x:xmpmeta/>")),
            (key("short"), b"Tnox", full_values(e, 112)),
            (key("crop in thousandths"), b"Tnox", full_values(e, 156, crop_mode=2)),
            (key("too short"), b"Tnox", full_values(e, 111)),
            (key("unknown kind"), b"Tnox", struct.pack(e + "II", 8, 3)),
        ]
        # One bucket: every record lies on the same chain.
        write(name, database(e, 1 if name.startswith("big") else 3, records))

    # Two records pointing at each other; the key looked up is in neither.
    def cycle(offsets):
        return [offsets[0]], [offsets[1], offsets[0]]
    write("cyclic.db", database(">", 1, [(key("a"), b"Tnox", full_values(">", 224)),
                                         (key("b"), b"Tnox", full_values(">", 224))],
                                chains=cycle))

    # A block whose length reaches past the end of the file.
    whole = database(">", 1, [(key("full"), b"Tnox", full_values(">", 224))])
    write("truncated.db", whole[:-100])

    # A chain that points past the end of the file.
    def outside(offsets):
        return [offsets[0]], [1 << 40]
    write("chain-outside.db", database(">", 1, [(key("a"), b"Tnox", full_values(">", 224))],
                                      chains=outside))

    # A size word that claims more bytes than the file has.
    write("bad-size-word.db", database(">", 1, [], size_word=1000))


if __name__ == "__main__":
    main()
