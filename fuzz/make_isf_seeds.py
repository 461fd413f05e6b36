#!/usr/bin/env python3
"""Writes seeds for isf_header_fuzz into a folder of the build tree, read at
run time from a folder of ISF files (never copied into the repository): per
.fs file its header (with a line of code), each pass's size expressions,
and a few sidecars. The byte format is isf_header_fuzz.cpp's: the first
byte chooses the reader (0 .fs, 1 sidecar, 2 size expression).

  python3 fuzz/make_isf_seeds.py OUT_DIR [ISF_FOLDER]"""
import hashlib
import json
import os
import re
import sys

SIDECARS = [
    '{"QORFX": {"NAME": "Qor Fuzz", "ID": "QF01"}}',
    '{"QORFX": {"NAME": "Qor Fuzz", "ID": "QF01", "SUBJECT": "Person Luma", "INERTIA": true}, "VSN": "1.2"}',
    '{"DESCRIPTION": "d", "CREDIT": "c", "QORFX": {"NAME": "Qor Fuzz", "ID": "QF01", "FRAMEWORK_INPUTS": ["Scope"]}}',
]
EXPRESSIONS = ["$WIDTH/2.0", "floor($HEIGHT*$a)", "max(1.0, $WIDTH > 320.0 ? $b : 2^3)", "1/0", "$WIDTH*1e17"]


def write(out, kind, text):
    data = bytes([kind]) + text.encode("utf-8", "surrogateescape")
    name = hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "isf-collection")
    os.makedirs(out, exist_ok=True)
    for s in SIDECARS:
        write(out, 1, s)
    for e in EXPRESSIONS:
        write(out, 2, e)
    count = 0
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".fs"):
                continue
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read().decode("utf-8", "surrogateescape")
            m = re.match(r"\s*/\*.*?\*/", text, re.S)
            if not m:
                continue
            write(out, 0, m.group(0) + "\nvoid main() { gl_FragColor = vec4(TIME); }\n")
            count += 1
            # The pass sizes alone, when the header reads as plain JSON.
            try:
                header = json.loads(m.group(0).strip()[2:-2])
            except ValueError:
                continue
            for p in header.get("PASSES", []) if isinstance(header, dict) else []:
                for key in ("WIDTH", "HEIGHT"):
                    if isinstance(p, dict) and isinstance(p.get(key), str):
                        write(out, 2, p[key])
    print("isf seeds: %d headers from %s" % (count, folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
