#!/usr/bin/env python3
"""Hearback's recogniser: recognises the speech of a recording with faster-whisper and prints what it
finds as lines of JSON on stdout (docs/recognition-protocol.md), segment by segment, as it goes."""

import argparse
import concurrent.futures
import os
import sys
import threading

import protocol

# The end of a piece after its last segment, given again with the next piece: longer is silence.
UNHEARD_TAIL_SECONDS = 60
# As faster-whisper goes on from the text before within one transcribe(), each piece goes on from the
# last segments of the one before.
PROMPT_SEGMENTS = 8


def _arguments():
    parser = argparse.ArgumentParser(description="Erkennt die Sprache einer Aufnahme.")
    parser.add_argument("recording")
    parser.add_argument("--model", default="small", help="tiny, base, small, medium, large-v3, large-v3-turbo")
    parser.add_argument("--model-dir", help="ein Ordner mit einem CTranslate2-Modell von Whisper")
    parser.add_argument("--language", default="de", help="ein Sprachcode wie de, oder auto")
    parser.add_argument("--speakers", default="off", help="off, auto oder eine Anzahl")
    parser.add_argument("--threads", type=int, default=0, help="0: so viele, wie CTranslate2 wählt")
    parser.add_argument("--nice", type=int, default=19)
    parser.add_argument("--piece-seconds", type=int, default=0, help=argparse.SUPPRESS)
    return parser.parse_args()


def _lowest_priority(niceness):
    try:
        os.nice(max(0, niceness - os.nice(0)))
    except OSError:
        pass  # already lower, or not allowed: the client has set it


class _ModelLoading:
    """The model, imported and read on a thread of its own from the start, while the recording is opened
    and its first piece decoded: the first words come that much sooner. A model not on this machine yet
    is only fetched once the recording is known to have sound."""

    def __init__(self, args):
        self._args = args
        self._sound_checked = threading.Event()
        self._model = concurrent.futures.Future()
        threading.Thread(target=self._run, name="model", daemon=True).start()

    def sound_checked(self):
        self._sound_checked.set()

    def model(self):
        return self._model.result()

    def _run(self):
        try:
            self._model.set_result(self._load())
        except BaseException as e:  # raised again where the model is asked for
            self._model.set_exception(e)

    def _load(self):
        import models
        from faster_whisper import WhisperModel
        args = self._args
        if args.model_dir:
            folder = models.chosen_folder(args.model_dir)
        else:
            folder = models.present_folder(args.model)
            if folder is None:
                self._sound_checked.wait()
                folder = models.model_folder(args.model)
        return WhisperModel(folder, device="cpu", compute_type="int8", cpu_threads=args.threads)


class _Word:
    def __init__(self, text, start, end, p):
        self.text, self.start, self.end, self.p = text, start, end, p


def _words(segment, offset):
    return [_Word(w.word.strip(), offset + w.start, offset + w.end, w.probability)
            for w in (segment.words or []) if w.word.strip()]


def _recognise(loading, args):
    import audio
    total = audio.duration(args.recording)
    protocol.progress(0, total)
    language = None if args.language == "auto" else args.language
    found = 0
    heard = []  # the last segments' text: what the next piece's first window goes on from
    piece_seconds = args.piece_seconds or audio.PIECE_SECONDS
    pieces = audio.Pieces(args.recording, piece_seconds)
    for offset, samples in pieces:
        segments, info = loading.model().transcribe(
            samples, language=language, vad_filter=True, word_timestamps=True,
            initial_prompt=" ".join(heard) or None)
        language = info.language  # one language for the whole recording once it is known
        recognised_to = 0.0
        for segment in segments:
            words = _words(segment, offset)
            text = segment.text.strip()
            recognised_to = segment.end
            if not text:
                continue
            protocol.segment(offset + segment.start, offset + segment.end, text, words, None)
            protocol.progress(min(offset + segment.end, total), total)
            heard = (heard + [text])[-PROMPT_SEGMENTS:]
            found += 1
        length = len(samples) / audio.RATE
        if recognised_to > 0 and 1.0 < length - recognised_to <= UNHEARD_TAIL_SECONDS:
            pieces.give_back(length - recognised_to)  # its last seconds begin the next piece
        if found == 0:
            pieces.stay_short()  # until the first words are heard
        protocol.progress(min(offset + recognised_to, total), total)
    protocol.progress(total, total)
    return found, total, language


def main():
    protocol.claim_stdout()
    args = _arguments()
    _lowest_priority(args.nice)
    loading = _ModelLoading(args)
    name = os.path.basename(args.recording)
    try:
        import audio
        import models
        audio.duration(args.recording)  # a file without sound is said before a model is fetched
        loading.sound_checked()
        if args.speakers != "off":
            protocol.send("notice", message="Sprecher werden nicht erkannt: die Modelle dafür sind auf "
                          "diesem Rechner nicht zu haben.")
        protocol.status("Das Modell wird geladen …")
        found, total, language = _recognise(loading, args)
    except (audio.SoundError, models.ModelError) as e:
        protocol.error(str(e))
        return 1
    except KeyboardInterrupt:
        return 130
    except Exception as e:  # anything else still ends with a line the client can show
        protocol.error(f"Die Erkennung von „{name}“ brach ab: {type(e).__name__}: {e}")
        return 1
    if found == 0:
        protocol.error(f"Keine Sprache erkannt: in „{name}“ ist nichts zu hören, das nach Sprache klingt.")
        return 1
    protocol.done(total, language)
    return 0


if __name__ == "__main__":
    sys.exit(main())
