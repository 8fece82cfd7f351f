"""The lines the worker prints: one JSON object per line on stdout, flushed at once (see
docs/recognition-protocol.md). Nothing else may go to stdout; the libraries' chatter goes to stderr."""

import json
import sys
import threading

_out = sys.stdout
_lock = threading.Lock()  # the model's thread may report its download while the main thread reports


def claim_stdout():
    """Keeps the real stdout for the protocol and points sys.stdout at stderr, so that a library
    printing something cannot break a line of it."""
    global _out
    _out = sys.stdout
    sys.stdout = sys.stderr


def send(kind, **fields):
    line = json.dumps({"type": kind, **fields}, ensure_ascii=False) + "\n"
    with _lock:
        _out.write(line)
        _out.flush()


def progress(done, total):
    send("progress", done=round(done, 2), total=round(total, 2))


def download(model, done, total):
    send("download", model=model, done=int(done), total=int(total))


def status(text):
    send("status", text=text)


def segment(start, end, text, words, speaker):
    send("segment", start=round(start, 3), end=round(end, 3), text=text,
         words=[{"w": w.text, "start": round(w.start, 3), "end": round(w.end, 3), "p": round(w.p, 3)}
                for w in words],
         speaker=speaker)


def done(duration, language):
    send("done", duration=round(duration, 2), language=language)


def error(message):
    send("error", message=message)
