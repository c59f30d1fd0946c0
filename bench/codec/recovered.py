#!/usr/bin/env python3
"""Prints how long a decode of a damaged stream is, and how much of it is identical to the
decode of the undamaged stream: the longest common start, plus the longest common stretch
before the end once the two are lined up (the audio after the damage comes earlier in the
damaged decode, and a decoder may end it a few samples differently). Both files are raw
16-bit stereo at 44.1 kHz."""
import sys

RATE, WIDTH = 44100, 4
SECOND = RATE * WIDTH


def common(a, b, from_end):
    lo, hi = 0, min(len(a), len(b))
    while lo < hi:
        mid = (lo + hi + 1) // 2
        same = a[len(a) - mid:] == b[len(b) - mid:] if from_end else a[:mid] == b[:mid]
        lo, hi = (mid, hi) if same else (lo, mid - 1)
    return lo


clean = open(sys.argv[1], "rb").read()
damaged = open(sys.argv[2], "rb").read()
head = common(clean, damaged, False)
tail = 0
if head < len(damaged) and len(clean) > 7 * SECOND:
    needle = clean[-6 * SECOND:-SECOND]
    found = damaged.rfind(needle, head)
    if found >= 0:
        shift = found - (len(clean) - 6 * SECOND)
        clean_end = len(clean) - SECOND
        damaged_end = clean_end + shift
        tail = common(clean[head:clean_end], damaged[head:damaged_end], True)
        tail += common(clean[clean_end:], damaged[damaged_end:], False)
same = min(head + tail, len(damaged)) // WIDTH / RATE
print(f"{len(damaged) // WIDTH / RATE:.1f} s out, {same:.1f} s identical")
