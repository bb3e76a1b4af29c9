#!/usr/bin/python3
"""How the picture moves with the music, from frames of the whole show.

    show-motion.py FRAMES-FOLDER FPS CUES SOUND END-ROW MARGIN-SECONDS

FRAMES-FOLDER holds frame_*.png rendered from the start of the show at FPS.
Picture change of a frame: the mean absolute difference of its luma (BT.709
weights on the displayed values, 0..255) from the frame before. Printed:
  - per kind of cue in the cue sheet, the larger change of the two frames
    that first show the cue's row, over the same taken half a beat (4 rows)
    later; a ratio of the means over every cue of that kind;
  - the correlation of the picture change with the soundtrack's onset
    strength (spectral flux of log magnitudes, one video frame a hop) at lag
    0 and a beat either way (positive: the picture after the sound).
Frames in the first and last MARGIN-SECONDS of the show are left out.
Prints "onset KEY VALUE" and "cue KIND COUNT RATIO" lines for the caller.
"""
import glob
import subprocess
import sys

import numpy as np
from PIL import Image

ROWS_PER_SECOND = 34.8
HALF_BEAT = 4
BEAT = 8
RATE = 44100
WINDOW = 1024  # 23 ms: one drum hit, not the next
FLOOR = 1e-6  # -120 dB under full scale: the log of silence stays finite


def picture_change(folder):
    files = sorted(glob.glob(folder + "/frame_*.png"))
    if len(files) < 2:
        sys.exit("show-motion: no frames in " + folder)
    weights = np.array([0.2126, 0.7152, 0.0722], dtype=np.float32)
    change = np.zeros(len(files))
    previous = None
    for k, name in enumerate(files):
        rgb = np.asarray(Image.open(name).convert("RGB"), dtype=np.float32)
        luma = rgb @ weights
        if previous is not None:
            change[k] = np.mean(np.abs(luma - previous))
        previous = luma
    return change


def onset_strength(sound, fps, frames):
    """Spectral flux of log magnitudes; entry k is what the window ending at
    frame k's time gains, bin by bin, over the window a frame earlier. The
    window ends there because a frame can answer only what has been heard by
    its time: a window centred on it hears 12 ms ahead, so a picture that
    changes exactly on every cue would score better a beat off than at 0."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", sound, "-ac", "1", "-ar", str(RATE),
                          "-f", "f32le", "-"], check=True, capture_output=True).stdout
    samples = np.frombuffer(raw, dtype=np.float32)
    hop = RATE / fps
    window = np.hanning(WINDOW).astype(np.float32)
    padded = np.concatenate([np.zeros(WINDOW, dtype=np.float32), samples,
                             np.zeros(int(frames * hop) + WINDOW, dtype=np.float32)])
    logs = np.zeros((frames, WINDOW // 2 + 1), dtype=np.float32)
    for k in range(frames):
        start = int(round(k * hop))  # the padding ends the window at the frame
        piece = padded[start:start + WINDOW]
        logs[k] = np.log(np.abs(np.fft.rfft(piece * window)) + FLOOR)
    flux = np.zeros(frames)
    flux[1:] = np.maximum(logs[1:] - logs[:-1], 0.0).sum(axis=1)
    return flux


def first_frame_showing(row, fps):
    return int(np.ceil(row / ROWS_PER_SECOND * fps - 1e-9))


def read_cues(path):
    cues = []
    with open(path) as text:
        for line in text:
            line = line.split("#", 1)[0].split()
            if len(line) >= 2 and line[0].isdigit():
                cues.append((int(line[0]), line[1]))
    return cues


def main():
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    folder, fps, cue_path, sound, end_row, margin = sys.argv[1:]
    fps, end_row, margin = int(fps), float(end_row), float(margin)
    change = picture_change(folder)
    frames = len(change)
    first = int(np.ceil(margin * fps))
    last = min(frames, int(np.floor((end_row / ROWS_PER_SECOND - margin) * fps)))

    def peak(row):
        k = first_frame_showing(row, fps)
        return max(change[k], change[k + 1])

    kinds = {}
    for row, kind in read_cues(cue_path):
        k = first_frame_showing(row, fps)
        if k < first or first_frame_showing(row + HALF_BEAT, fps) + 1 >= last:
            continue
        kinds.setdefault(kind, []).append((peak(row), peak(row + HALF_BEAT)))
    for kind in sorted(kinds):
        pairs = np.array(kinds[kind])
        later = pairs[:, 1].mean()
        ratio = pairs[:, 0].mean() / later if later > 0 else float("inf")
        print(f"cue {kind} {len(pairs)} {ratio:.2f}")

    flux = onset_strength(sound, fps, frames)
    lag_beat = int(round(BEAT / ROWS_PER_SECOND * fps))
    for lag in (0, lag_beat, -lag_beat):
        # The sound's frames stay within the measured span; the picture's
        # move by the lag.
        lo, hi = max(first, first - lag), min(last, last - lag)
        r = np.corrcoef(change[lo + lag:hi + lag], flux[lo:hi])[0, 1]
        print(f"onset {lag:+d} {r:.2f}")


if __name__ == "__main__":
    main()
