#!/usr/bin/python3
"""Quality of a segment-encoded MP3 against lame's own encode of the same input.

usage: quality.py [--segment-frames N] [--overlap N] INPUT.wav OURS.mp3 LAME.mp3

Both MP3s are decoded with `mpg123 -w` (gapless, so aligned with the input). Prints the SNR of
the whole file for both, the worst 1152-sample window near a segment boundary (ours) and
anywhere (lame), and the largest sample difference between the two decodes near a boundary and
elsewhere, with its mean over the windows of each. Windows quieter than -50 dBFS are left out
of the window figures.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

FRAME = 1152


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit(f"{path}: 16-bit PCM expected")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return data.reshape(-1, w.getnchannels()).astype(np.float64)


def decode(mp3, folder):
    out = os.path.join(folder, os.path.basename(mp3) + ".wav")
    result = subprocess.run(["mpg123", "-q", "-w", out, mp3], capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        sys.exit(f"mpg123 on {mp3}: exit {result.returncode}: {result.stderr.strip()}")
    return read_wav(out)


def snr(reference, decoded):
    noise = np.sum((reference - decoded) ** 2)
    return 10 * np.log10(np.sum(reference**2) / max(noise, 1e-9))


def window_snrs(reference, decoded):
    count = len(reference) // FRAME
    ref = reference[: count * FRAME].reshape(count, -1)
    err = (reference - decoded)[: count * FRAME].reshape(count, -1)
    signal = np.sum(ref**2, axis=1)
    noise = np.maximum(np.sum(err**2, axis=1), 1e-9)
    loud = signal / ref.shape[1] > (32768 * 10 ** (-50 / 20)) ** 2
    return 10 * np.log10(np.maximum(signal, 1e-9) / noise), loud


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("input")
    parser.add_argument("ours")
    parser.add_argument("lame")
    parser.add_argument("--segment-frames", type=int, default=3072)
    parser.add_argument("--overlap", type=int, default=16)
    args = parser.parse_args()

    reference = read_wav(args.input)
    with tempfile.TemporaryDirectory() as folder:
        ours = decode(args.ours, folder)
        lame = decode(args.lame, folder)
    for name, decoded in (("ours", ours), ("lame", lame)):
        if len(decoded) != len(reference):
            sys.exit(f"{name}: {len(decoded)} samples decoded, {len(reference)} in the input")

    # Windows that a join can touch: from two frames before a boundary to two frames past the
    # end of the overlap, counting the encoder delay.
    count = len(reference) // FRAME
    near = np.zeros(count, dtype=bool)
    boundary = args.segment_frames
    while boundary * FRAME < len(reference):
        first = max(0, (boundary * FRAME - 576) // FRAME - 2)
        last = min(count, ((boundary + args.overlap) * FRAME) // FRAME + 3)
        near[first:last] = True
        boundary += args.segment_frames

    ours_windows, loud = window_snrs(reference, ours)
    lame_windows, _ = window_snrs(reference, lame)
    difference = np.abs(ours - lame)[: count * FRAME].reshape(count, -1).max(axis=1)
    elsewhere = ~near
    elsewhere[: args.segment_frames] = False  # the first segment is lame's own encode

    whole_ours, whole_lame = snr(reference, ours), snr(reference, lame)
    worst_ours = ours_windows[near & loud].min() if np.any(near & loud) else float("nan")
    worst_lame = lame_windows[loud].min() if np.any(loud) else float("nan")
    diff_near = difference[near].max() if np.any(near) else 0.0
    diff_else = difference[elsewhere].max() if np.any(elsewhere) else 0.0
    # The largest difference is one window's; the mean over windows shows a join's effect on
    # the frames after it even where no single window stands out.
    mean_near = difference[near].mean() if np.any(near) else 0.0
    mean_else = difference[elsewhere].mean() if np.any(elsewhere) else 0.0
    print(f"whole-file SNR: ours {whole_ours:.3f} dB, lame {whole_lame:.3f} dB, "
          f"difference {whole_ours - whole_lame:+.3f} dB (target >= -0.1)")
    print(f"worst window: ours near a join {worst_ours:.2f} dB, lame anywhere {worst_lame:.2f} dB, "
          f"difference {worst_ours - worst_lame:+.2f} dB (target >= -1)")
    print(f"largest |ours - lame|: near a join {diff_near:.0f}, elsewhere {diff_else:.0f} "
          f"(target: near <= elsewhere)")
    print(f"mean over windows of |ours - lame|: near a join {mean_near:.0f}, "
          f"elsewhere {mean_else:.0f}")
    ok = (whole_ours - whole_lame >= -0.1 and not worst_ours < worst_lame - 1
          and diff_near <= diff_else)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
