"""The recording's sound, decoded a piece at a time (16 kHz mono), so that memory stays bounded however
long the recording is: each piece ends in the quietest moment near its nominal end, so that no word is
cut in two. A video's sound track is used; a file without one is refused."""

import itertools
import os

import av
import numpy as np

RATE = 16000
PIECE_SECONDS = 20 * 60
FIRST_PIECE_SECONDS = 15  # short: the first words come after one short window rather than a full one
SEARCH_SECONDS = 30   # where to look for a quiet moment before a piece's nominal end (a quarter of a short one)
WINDOW = RATE // 10   # the quietness is measured over tenths of a second


class SoundError(Exception):
    """A German message for the user."""


def _opened(path):
    name = os.path.basename(path)
    try:
        container = av.open(path, mode="r", metadata_errors="ignore")
    except (av.error.FileNotFoundError, FileNotFoundError):
        raise SoundError(f"Die Aufnahme „{name}“ gibt es nicht (mehr).")
    except av.error.FFmpegError as e:
        raise SoundError(f"„{name}“ lässt sich nicht als Aufnahme lesen: {e.strerror or e}.")
    if not container.streams.audio:
        container.close()
        raise SoundError(f"„{name}“ hat keine Tonspur: da ist nichts zu erkennen.")
    return container


def duration(path):
    """The recording's length in seconds, as its container says (0 when it does not)."""
    with _opened(path) as container:
        stream = container.streams.audio[0]
        if stream.duration is not None and stream.time_base is not None:
            return float(stream.duration * stream.time_base)
        return container.duration / av.time_base if container.duration else 0.0


def _samples(container):
    resampler = av.audio.resampler.AudioResampler(format="s16", layout="mono", rate=RATE)
    frames = container.decode(audio=0)
    while True:
        try:
            frame = next(frames)
        except StopIteration:
            break
        except av.error.InvalidDataError:
            continue
        frame.pts = None
        for out in resampler.resample(frame):
            yield out.to_ndarray().reshape(-1)
    for out in resampler.resample(None):
        yield out.to_ndarray().reshape(-1)


def _quiet_cut(buffer, nominal):
    """The index of the quietest tenth of a second shortly before `nominal`."""
    begin = max(0, nominal - min(SEARCH_SECONDS * RATE, nominal // 4))
    stretch = buffer[begin:nominal].astype(np.float32)
    usable = len(stretch) // WINDOW * WINDOW
    if usable == 0:
        return nominal
    energy = np.square(stretch[:usable]).reshape(-1, WINDOW).mean(axis=1)
    return begin + int(np.argmin(energy)) * WINDOW + WINDOW // 2


class Pieces:
    """The recording in pieces, in order, to its end: (offset in seconds, float32 samples), a first piece
    of about first_seconds (at most piece_seconds), then pieces of about piece_seconds. The recogniser can
    give the end of the piece it just had back (give_back): Whisper may leave a piece's last seconds out,
    and they then begin the next piece instead; and it can ask for another short piece (stay_short) while
    it has heard nothing yet, so that a recording that begins with silence or music still shows its first
    words soon."""

    def __init__(self, path, piece_seconds=PIECE_SECONDS, first_seconds=FIRST_PIECE_SECONDS):
        self._path = path
        self._piece = piece_seconds * RATE
        self._first = min(first_seconds, piece_seconds) * RATE
        self._returned = 0
        self._short = False

    def give_back(self, seconds):
        self._returned = int(seconds * RATE)

    def stay_short(self):
        """The next piece is a short one again: nothing has been heard yet."""
        self._short = True

    def __iter__(self):
        nominal = self._first
        with _opened(self._path) as container:
            buffer = np.zeros(0, dtype=np.int16)
            offset = 0
            parts = []
            for samples in itertools.chain(_samples(container), [None]):
                if samples is not None:
                    parts.append(samples)
                    if sum(len(p) for p in parts) + len(buffer) < nominal:
                        continue
                buffer = np.concatenate([buffer, *parts]) if parts else buffer
                parts = []
                while len(buffer) >= nominal or (samples is None and len(buffer)):
                    cut = _quiet_cut(buffer, nominal) if len(buffer) >= nominal else len(buffer)
                    self._returned = 0
                    yield offset / RATE, buffer[:cut].astype(np.float32) / 32768.0
                    if samples is not None:  # the last piece has no next one to begin
                        cut -= min(self._returned, cut // 2)
                    offset += cut
                    buffer = buffer[cut:]
                    nominal = self._first if self._short else self._piece
                    self._short = False


def pieces(path, piece_seconds=PIECE_SECONDS, first_seconds=FIRST_PIECE_SECONDS):
    return iter(Pieces(path, piece_seconds, first_seconds))
