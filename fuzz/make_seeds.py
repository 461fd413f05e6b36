#!/usr/bin/env python3
"""Writes the seed corpus of plugmain_fuzz (fuzz/corpus/). Each seed is a
short call sequence in the byte format that plugmain_fuzz.cpp decodes:
[code][instance][target][payload-null][payload...][host state] per call.
Re-run after changing the decoder: python3 fuzz/make_seeds.py"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

LIVE0, LIVE1, NULL, STALE, JUNK = 0, 8, 4, 5, 6   # instance selector bytes
F32, RGBA8 = 1, 0                                 # target bytes
PAYLOAD, NULLPAYLOAD = 1, 0
PLAIN, ODD_VIEWPORT, HOST_BINDINGS = 0, 1, 3  # HOST_BINDINGS: a non-default clear colour      # host state bytes (viewport choice in k / 4)

# Float table positions (PickFloat): 0 NaN, 2 inf, 4 max, 9 1.0, 10 0.5, 11 2.0, 14 -1
ONE, HALF, NAN, INF, HUGE, MINUS_ONE = 9, 10, 0, 2, 4, 14
STUDIO_3D, SCOPE, INERTIA, RENDER_SCALE, VOLUME_3D, MIX = 12, 19, 18, 22, 6, 7


def call(code, inst=LIVE0, target=F32, payload=(), null=PAYLOAD, state=PLAIN):
    return bytes([code, inst, target, null]) + bytes(payload) + bytes([state])


def instantiate(vp=0):
    return call(18, NULL, payload=[vp])


def set_time(kind=11):
    return call(20, payload=[kind])


def set_param(index, value):
    return call(8, payload=[index, value])


def frame(target=F32, handle=0, shape=1, count=0, sizes=(), state=PLAIN, inst=LIVE0):
    return call(17, inst, target, [count, shape] + list(sizes) + [handle], state=state)


def deinstantiate(inst=LIVE0):
    return call(19, inst, payload=[0, 0, 0, 0, 0])


def frames(n, **kw):
    return b"".join(set_time() + frame(**kw) for _ in range(n))


# LIVE0 is the long-lived instance the harness keeps across inputs; seeds
# that instantiate address their own instance as LIVE1.
seeds = {
    "basic": frames(4),
    "rgba8": frames(3, target=RGBA8) + deinstantiate(),
    "studio": set_param(STUDIO_3D, ONE) + set_param(SCOPE, ONE) + set_param(VOLUME_3D, ONE)
    + frames(3) + set_param(MIX, HALF) + frames(2, target=RGBA8),
    "bad_values": b"".join(set_param(i, v) for i in range(23) for v in (NAN, INF, HUGE))
    + frames(2),
    "bad_textures": b"".join(set_time() + frame(handle=h) for h in range(3, 12)),
    "bad_records": b"".join(frame(shape=s) for s in (16 | 1, 32 | 1, 64 | 1))
    + frame(shape=0, sizes=[0, 0, 3, 3]) + frame(shape=0, sizes=[3, 3, 1, 1]) + frame(count=3)
    + frame(count=5),
    "viewports": instantiate(1) + frames(2, inst=LIVE1)
    + b"".join(set_time() + frame(state=ODD_VIEWPORT | (v << 2), inst=LIVE1 if v % 2 else LIVE0) for v in range(6)),
    "clocks": b"".join(set_time(k) + frame() for k in (0, 1, 2, 3, 4, 5, 6, 7, 8, 10))
    + bytes(8),
    "milliseconds": b"".join(set_time(9) + frame() for _ in range(10)),
    "two_instances": instantiate() + instantiate(9) + frame() + frame(inst=LIVE1)
    + call(23, LIVE1, payload=[5]) + frame(inst=LIVE1) + deinstantiate(LIVE1) + frame(inst=STALE)
    + frame(inst=LIVE0) + set_param(RENDER_SCALE, 11) + frame() + deinstantiate(),
    "every_code_global": b"".join(call(c, NULL, payload=[1] + [c] * 64 + [0]) for c in range(61)),
    "every_code_live": b"".join(call(c, LIVE0, payload=[c % 24, 0, 1, 1, 1, 1]) for c in range(61)
                                                if c not in (18, 19)),
    "junk_instances": b"".join(call(c, JUNK, payload=[1, 2, 3, 4, 5]) for c in range(61)),
    "host_state": frames(3, state=HOST_BINDINGS) + set_param(RENDER_SCALE, 11)
    + frames(2, state=HOST_BINDINGS),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print("wrote %d seeds to %s" % (len(seeds), OUT))
