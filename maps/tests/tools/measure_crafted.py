#!/usr/bin/env python3
"""Peak memory of the program with crafted archives in its maps folder.

measure_crafted.py GAS_INVOKE GAS_DEVHOST  -- makes each archive below in a fresh data folder,
runs `gas_invoke maps_state` there under /usr/bin/time (peak resident memory, and whether it
ends at all within 20 s), and for the archive of many leaves starts gas_devhost, asks it for
12 tiles and reads its peak resident memory from /proc. Prints one line per case, the
figures in MB (10^6 bytes) beside the empty folder's.

  huge-root     65 kB: a gzip root that claims 64 Mi entries
  root-16mi     a valid root of 16 million entries (just within 64 MiB), all on one tile byte
  root-256k     a valid root of 256 Ki entries (the largest a directory may be)
  leaves-64x16  ~4 MB: 64 leaves of 16 million entries each under a small root
  leaves-64x256k  64 leaves of 256 Ki entries each (the largest a leaf may be)
  fifo          a named pipe called x.pmtiles
"""
import gzip
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request


def varint(v):
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def directory(first_id, n, run=1, length=1, offset_value=1):
    """n entries from first_id on, one id apart, each `length` bytes at the same offset."""
    one = lambda v: varint(v) * (n - 1)
    return (varint(n) + varint(first_id) + one(1) + varint(run) + one(run) + varint(length) + one(length)
            + varint(offset_value) + one(offset_value))


def header(root_off, root_len, leaf_off, leaf_len, data_off, data_len, max_zoom):
    h = b"PMTiles" + bytes([3])
    h += struct.pack("<QQQQQQQQQQQ", root_off, root_len, 0, 0, leaf_off, leaf_len, data_off, data_len, 0, 0, 0)
    h += bytes([0, 2, 1, 1, 0, max_zoom])  # gzip directories, plain tiles
    h += struct.pack("<iiii", -1800000000, -850000000, 1800000000, 850000000)
    h += bytes([0]) + struct.pack("<ii", 0, 0)
    assert len(h) == 127
    return h


def archive(root, leaves=b"", data=b"\x00", max_zoom=15):
    root_off = 127
    leaf_off = root_off + len(root)
    data_off = leaf_off + len(leaves)
    return header(root_off, len(root), leaf_off, len(leaves), data_off, len(data), max_zoom) + root + leaves + data


def huge_root():
    raw = varint(64 << 20) + bytes((64 << 20) - 4)
    return archive(gzip.compress(raw, 9))


def root_16mi():
    return archive(gzip.compress(directory(0, 16_000_000), 9))


def root_256k():
    return archive(gzip.compress(directory(0, 256 << 10), 9))


def leaves(count, per_leaf):
    stored = []
    for i in range(count):
        stored.append(gzip.compress(directory(i * per_leaf, per_leaf), 6))
    body = b"".join(stored)
    ids, runs, lengths, offsets = [], [], [], []
    at = 0
    for i, s in enumerate(stored):
        ids.append(varint(per_leaf if i else 0))
        runs.append(varint(0))
        lengths.append(varint(len(s)))
        offsets.append(varint(at + 1))
        at += len(s)
    root = varint(count) + b"".join(ids) + b"".join(runs) + b"".join(lengths) + b"".join(offsets)
    return archive(gzip.compress(root, 9), body)


def peak_of_invoke(invoke, data):
    out = tempfile.mktemp()
    start = time.time()
    try:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, invoke, "--data", data, "maps_state"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
    except subprocess.TimeoutExpired:
        return None, time.time() - start
    kb = int(open(out).read().split()[-1])
    os.unlink(out)
    return kb * 1024 / 1e6, time.time() - start


def tile_ids_to_zxy(z, count, seed):
    rnd = random.Random(seed)
    return [(z, rnd.randrange(1 << z), rnd.randrange(1 << z)) for _ in range(count)]


def peak_of_devhost(devhost, data, tiles):
    p = subprocess.Popen([devhost, "--data", data], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        address = p.stdout.readline().strip()
        base, token = address.split("/?token=")
        statuses = []
        for z, x, y in tiles:
            req = urllib.request.Request(f"{base}/__scheme/pmt/detail/{z}/{x}/{y}", headers={"X-Gas-Token": token})
            try:
                with urllib.request.urlopen(req, timeout=60) as r:
                    statuses.append(r.status)
            except urllib.error.HTTPError as e:
                statuses.append(e.code)
        hwm = 0
        for line in open(f"/proc/{p.pid}/status"):
            if line.startswith("VmHWM:"):
                hwm = int(line.split()[1]) * 1024 / 1e6
        return hwm, statuses
    finally:
        p.terminate()
        p.wait()


def main():
    invoke, devhost = sys.argv[1:3]
    root = tempfile.mkdtemp(prefix="gas-crafted-")
    try:
        def folder(name):
            data = os.path.join(root, name)
            os.makedirs(os.path.join(data, "maps"))
            return data

        empty = folder("empty")
        base, _ = peak_of_invoke(invoke, empty)
        print(f"empty folder: maps_state peak {base:.1f} MB")
        cases = {"huge-root": huge_root, "root-16mi": root_16mi, "root-256k": root_256k,
                 "leaves-64x16": lambda: leaves(64, 16_000_000), "leaves-64x256k": lambda: leaves(64, 256 << 10)}
        for name, make in cases.items():
            data = folder(name)
            bytes_ = make()
            with open(os.path.join(data, "maps", name + ".pmtiles"), "wb") as f:
                f.write(bytes_)
            peak, seconds = peak_of_invoke(invoke, data)
            line = f"{name} ({len(bytes_) / 1e6:.2f} MB file): maps_state peak {peak:.1f} MB (+{peak - base:.1f}), {seconds:.2f} s"
            if name.startswith("leaves"):
                # A zoom whose ids fall among the leaves: 12 tiles of it read about 12 leaves.
                tiles = tile_ids_to_zxy(14 if "x16" in name else 11, 12, 1)
                hwm, statuses = peak_of_devhost(devhost, data, tiles)
                empty_hwm, _ = peak_of_devhost(devhost, empty, tiles)
                line += f"; window after 12 tiles {hwm:.1f} MB (+{hwm - empty_hwm:.1f}), statuses {sorted(set(statuses))}"
            print(line, flush=True)
        data = folder("fifo")
        os.mkfifo(os.path.join(data, "maps", "x.pmtiles"))
        peak, seconds = peak_of_invoke(invoke, data)
        print("fifo: " + ("maps_state still running after 20 s" if peak is None else f"maps_state ended in {seconds:.2f} s"))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
