#!/usr/bin/env python3
"""Prints how long a decode of a damaged stream is, and how much of it is identical to the
decode of the undamaged stream: the longest common start plus the longest common end (the
audio after the damage lines up from the end). Both files are raw 16-bit stereo at 44.1 kHz."""
import sys

RATE, WIDTH = 44100, 4


def frames(path):
    with open(path, "rb") as f:
        return f.read()


def common(a, b, from_end):
    lo, hi = 0, min(len(a), len(b))
    while lo < hi:
        mid = (lo + hi + 1) // 2
        same = a[-mid:] == b[-mid:] if from_end else a[:mid] == b[:mid]
        lo, hi = (mid, hi) if same else (lo, mid - 1)
    return lo


clean = frames(sys.argv[1])
damaged = frames(sys.argv[2])
rate, width = RATE, WIDTH
head = common(clean, damaged, False)
tail = common(clean, damaged, True) if head < len(damaged) else 0
same = min(head + tail, len(damaged)) // width / rate
print(f"{len(damaged) // width / rate:.1f} s out, {same:.1f} s identical")
