#!/usr/bin/env python3
"""Levels of a recording of the shell's audio output, matched with the table's coin catches.

Usage: scripts/audio_levels.py OUTPUT.raw SHELL.log [--window SECONDS]

OUTPUT.raw is what SDL's disk driver wrote (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=...):
32-bit float stereo at 48 kHz. SHELL.log holds the shell's --verbose log: "PusherTable: music
started through the game mixer at T s" and "PusherTable: coin caught at T s" give the music's
start and the catches in real time since the first frame. The output device opens a little
before the first frame, and its clock need not keep to the wall clock (the disk driver sleeps a
whole number of milliseconds a buffer), so log times are mapped onto the recording from two
facts: the music's logged start is the recording's first sound, and the log's closing line
"audio: output 'disk' closed: ... (S s of sound) in W s" gives the clock's rate S / W.

Prints the RMS level of every window (default 0.5 s) with the catches in it, then the mean level
of the windows with catches and of those without, from the music's start on. Coins dropped by the
taps make sound too (a short tink, four times a second), in windows with and without catches.
"""

import argparse
import array
import math
import re
import sys

RATE = 48000


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("raw")
    parser.add_argument("log")
    parser.add_argument("--window", type=float, default=0.5)
    args = parser.parse_args()

    samples = array.array("f")
    with open(args.raw, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    frames = len(samples) // 2
    catches = []
    music = None
    caught = re.compile(r"PusherTable: coin caught at ([0-9.]+) s")
    started = re.compile(r"PusherTable: music started through the game mixer at ([0-9.]+) s")
    closed = re.compile(r"audio: output '.*' closed: .*\(([0-9.]+) s of sound\) in ([0-9.]+) s")
    rate = 1.0
    with open(args.log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if m := caught.search(line):
                catches.append(float(m.group(1)))
            elif (m := started.search(line)) and music is None:
                music = float(m.group(1))
            elif m := closed.search(line):
                rate = float(m.group(1)) / float(m.group(2))
    first_sound = next((i for i in range(frames) if samples[2 * i] != 0.0), None)
    if first_sound is None:
        print("the recording is silent")
        return 1
    sound_start = first_sound / RATE
    if music is not None:
        catches = [sound_start + (c - music) * rate for c in catches]

    per_window = int(args.window * RATE)
    rows = []
    for start in range(0, frames - per_window + 1, per_window):
        total = 0.0
        for i in range(start, start + per_window):
            left = samples[2 * i]
            total += left * left
        rms = math.sqrt(total / per_window)
        t0, t1 = start / RATE, (start + per_window) / RATE
        caught = sum(1 for c in catches if t0 <= c < t1)
        rows.append((t0, rms, caught))

    print(f"{frames / RATE:.2f} s recorded, {len(catches)} catches in the log; first sound at "
          f"{sound_start:.2f} s; the output's clock ran at {rate:.4f} of the wall clock")
    print("  time      RMS (dBFS)  catches")
    for t0, rms, caught in rows:
        db = 20 * math.log10(rms) if rms > 0 else float("-inf")
        print(f"  {t0:6.2f} s  {db:7.1f}     {'#' * caught}")
    first = (first_sound // per_window) * per_window / RATE
    with_catch = [r[1] for r in rows if r[0] >= first and r[2] > 0]
    without = [r[1] for r in rows if r[0] >= first and r[2] == 0]

    def mean_db(levels):
        if not levels:
            return float("nan")
        return 20 * math.log10(math.sqrt(sum(x * x for x in levels) / len(levels)))

    print(f"sound from {first:.2f} s; windows with catches: {len(with_catch)}, "
          f"mean {mean_db(with_catch):.1f} dBFS; without: {len(without)}, "
          f"mean {mean_db(without):.1f} dBFS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
