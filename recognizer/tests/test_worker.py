"""The worker as the window runs it: a process printing protocol lines, here with the smallest model
(fetched by name into the user's cache on first use) on clips the tests make."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
WORKER = os.path.join(os.path.dirname(HERE), "worker.py")
sys.path.insert(0, os.path.dirname(HERE))

import audio  # noqa: E402

SENTENCES = "Guten Tag. Wir sprechen heute über das Wetter in Berlin. Morgen soll die Sonne scheinen."


def run_worker(recording, *options):
    # At the test's own priority: the worker's usual lowest one would leave it waiting for as long as other
    # work keeps a busy machine's cores.
    done = subprocess.run([sys.executable, WORKER, "--model", "tiny", "--threads", "2", "--nice", "0", *options,
                           recording],
                          capture_output=True, text=True, timeout=900)
    lines = [json.loads(line) for line in done.stdout.splitlines()]
    return done.returncode, lines


def of_type(lines, kind):
    return [line for line in lines if line["type"] == kind]


@pytest.fixture(scope="module")
def german_clip(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("clips") / "deutsch.wav")
    subprocess.run(["espeak-ng", "-v", "de", "-s", "150", "-w", path, SENTENCES], check=True)
    return path


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *arguments], check=True)


@pytest.mark.parametrize("piece_seconds", [0, 3], ids=["whole", "in-pieces"])
def test_speech_is_recognised_in_order_with_word_times(german_clip, piece_seconds):
    options = ["--piece-seconds", str(piece_seconds)] if piece_seconds else []
    code, lines = run_worker(german_clip, *options)
    assert code == 0, lines
    assert lines[-1]["type"] == "done"
    length = lines[-1]["duration"]
    segments = of_type(lines, "segment")
    assert segments
    starts = [s["start"] for s in segments]
    assert starts == sorted(starts)
    for s in segments:
        assert 0 <= s["start"] <= s["end"] <= length + 0.5
        assert s["words"]
        for w in s["words"]:
            assert s["start"] - 0.5 <= w["start"] <= w["end"] <= s["end"] + 0.5
            assert 0 <= w["p"] <= 1
    text = " ".join(s["text"] for s in segments).lower()
    assert "berlin" in text and "tag" in text
    progress = of_type(lines, "progress")
    assert [p["done"] for p in progress] == sorted(p["done"] for p in progress)
    assert progress[-1]["done"] == pytest.approx(progress[-1]["total"])


@pytest.mark.parametrize("make, expected", [
    (lambda p: ffmpeg("-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "5", p + ".wav"),
     "Keine Sprache erkannt"),
    (lambda p: ffmpeg("-f", "lavfi", "-i", "color=c=black:s=64x64:d=2", p + ".mp4"), "keine Tonspur"),
], ids=["silence", "no-sound-track"])
def test_nothing_to_recognise_is_said(tmp_path, make, expected):
    base = str(tmp_path / "clip")
    make(base)
    recording = next(str(tmp_path / f) for f in os.listdir(tmp_path))
    code, lines = run_worker(recording)
    assert code == 1
    assert lines[-1]["type"] == "error"
    assert expected in lines[-1]["message"]
    assert not of_type(lines, "segment")


def test_a_folder_without_a_model_is_refused(tmp_path, german_clip):
    code, lines = run_worker(german_clip, "--model-dir", str(tmp_path))
    assert code == 1
    assert lines[-1]["type"] == "error" and str(tmp_path) in lines[-1]["message"]


def test_pieces_cover_the_recording_once(tmp_path):
    path = str(tmp_path / "ton.wav")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "7.3", path)
    pieces = list(audio.pieces(path, piece_seconds=2, first_seconds=1))
    assert len(pieces[0][1]) < 1.1 * audio.RATE < len(pieces[1][1])
    offsets = [offset for offset, _ in pieces]
    assert offsets[0] == 0
    for (offset, samples), following in zip(pieces, offsets[1:]):
        assert following == pytest.approx(offset + len(samples) / audio.RATE)
    assert sum(len(s) for _, s in pieces) == pytest.approx(7.3 * audio.RATE, abs=audio.RATE * 0.05)
    assert all(s.dtype == np.float32 for _, s in pieces)


def test_a_tail_given_back_begins_the_next_piece(tmp_path):
    path = str(tmp_path / "ton.wav")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "5", path)
    pieces = audio.Pieces(path, piece_seconds=2, first_seconds=2)
    seen = []
    for offset, samples in pieces:
        seen.append((offset, len(samples) / audio.RATE))
        if len(seen) == 1:
            pieces.give_back(0.5)
    assert seen[1][0] == pytest.approx(seen[0][1] - 0.5, abs=0.01)
    assert seen[-1][0] + seen[-1][1] == pytest.approx(5, abs=0.05)


def test_pieces_stay_short_until_something_is_heard(tmp_path):
    path = str(tmp_path / "ton.wav")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "9", path)
    pieces = audio.Pieces(path, piece_seconds=4, first_seconds=1)
    lengths = []
    for _, samples in pieces:
        lengths.append(len(samples) / audio.RATE)
        if len(lengths) < 3:
            pieces.stay_short()  # nothing heard in the first two
    assert all(length <= 1.01 for length in lengths[:3])
    assert lengths[3] > 3
    assert sum(lengths) == pytest.approx(9, abs=0.05)
