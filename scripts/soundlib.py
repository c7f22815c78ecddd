"""The synthesiser and the file writer the sound scripts share (make-game-sounds, make-interface-sounds):
sample buffers that loop or end, one-pole filters, an echo, seeded noise, shaping, note envelopes, and
16-bit PCM mono WAV (or Ogg Vorbis through oggenc) written to a temporary name and renamed.

Everything is deterministic: the same calls give the same bytes on every run, which the test of the
committed generated assets relies on.
"""
import array
import math
import os
import random
import subprocess
import sys
import wave

RATE = 22050
TAU = 2.0 * math.pi
NYQUIST = RATE / 2.0


# ---- buffers and filters -------------------------------------------------------------------------


class Loop:
    """Samples of a loop; what is added past the end wraps round to the start."""

    def __init__(self, frames):
        self.n = int(frames)
        self.s = [0.0] * self.n

    def add(self, start_frame, samples, gain=1.0):
        n, s = self.n, self.s
        i = int(start_frame) % n
        for v in samples:
            s[i] += gain * v
            i += 1
            if i == n:
                i = 0


class Take:
    """Samples of a one-off sound; what is added past the end is dropped."""

    def __init__(self, frames):
        self.n = int(round(frames))
        self.s = [0.0] * self.n

    def add(self, start_frame, samples, gain=1.0):
        s, start = self.s, int(start_frame)
        for k, v in enumerate(samples[: max(0, self.n - start)]):
            s[start + k] += gain * v


def lowpass(x, cutoff, circular=True):
    """One-pole low-pass. Circular: a first pass round the loop only settles the state."""
    a = 1.0 - math.exp(-TAU * cutoff / RATE)
    y = 0.0
    out = [0.0] * len(x)
    for _ in range(2 if circular else 1):
        for i, v in enumerate(x):
            y += a * (v - y)
            out[i] = y
    return out


def highpass(x, cutoff, circular=True):
    low = lowpass(x, cutoff, circular)
    return [a - b for a, b in zip(x, low)]


def bandpass(x, low_cut, high_cut, circular=True):
    return lowpass(highpass(x, low_cut, circular), high_cut, circular)


def echo(x, seconds, feedback, tone=3000.0):
    """A feedback delay that wraps round the loop; a few passes settle the repeats that cross the seam."""
    d = int(round(seconds * RATE))
    a = 1.0 - math.exp(-TAU * tone / RATE)
    y = list(x)
    for _ in range(5):
        dark = 0.0
        for i in range(len(x)):
            # Darker with every repeat, as a tape echo.
            dark += a * (y[i - d] - dark)
            y[i] = x[i] + feedback * dark
    return y


def noise(count, seed):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(count)]


def scaled(x, peak):
    top = max(1e-9, max(abs(v) for v in x))
    return [v * peak / top for v in x]


def soft_clip(x, drive=1.4):
    """Gentle saturation that rounds the loudest peaks instead of cutting them off."""
    top = max(1e-9, max(abs(v) for v in x))
    norm = math.tanh(drive)
    return [math.tanh(drive * v / top) / norm for v in x]


# ---- tone shapes ----------------------------------------------------------------------------------


def envelope(t, length, attack=0.005, release=0.03):
    """Linear attack and release, so no tone starts or stops with a click of its own."""
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def bell(freq, t, decay):
    """A soft bell: the fundamental with two quieter partials, dying away exponentially."""
    d = math.exp(-t * decay)
    return d * (math.sin(TAU * freq * t) + 0.35 * math.sin(TAU * 2.0 * freq * t)
                + 0.12 * math.sin(TAU * 3.01 * freq * t)) / 1.47


def render(length, fn):
    return [fn(i / RATE) * envelope(i / RATE, length) for i in range(int(length * RATE))]


# ---- files ---------------------------------------------------------------------------------------


def write(path, samples):
    pcm = array.array("h", (int(round(max(-1.0, min(1.0, v)) * 32767.0)) for v in samples))
    if sys.byteorder == "big":
        pcm.byteswap()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".part"
    wav = temporary + ".wav" if path.endswith(".ogg") else temporary
    with wave.open(wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
    if path.endswith(".ogg"):
        # A fixed stream serial keeps the bytes the same from run to run.
        try:
            subprocess.run(["oggenc", "--quiet", "--quality", "4", "--serial", "1", "--output", temporary, wav],
                           check=True)
        finally:
            os.remove(wav)
    os.replace(temporary, path)
