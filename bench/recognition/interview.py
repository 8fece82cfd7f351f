"""A German interview of two voices, spoken by espeak-ng, with its known text and turn ends: the
recording the recognition bench and the trial use."""

import json
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 16000
VOICES = ("de+m3", "de+f2")  # the interviewer, the interviewee

TURNS = [
    "Guten Tag, schön, dass Sie Zeit gefunden haben. Erzählen Sie doch zuerst, wo Sie aufgewachsen sind.",
    "Ja, gerne. Ich bin in einem kleinen Dorf in der Nähe von Kassel aufgewachsen, mit zwei älteren Brüdern.",
    "Wie war die Schulzeit für Sie?",
    "Die Grundschule war im Dorf, später bin ich jeden Morgen mit dem Bus in die Stadt gefahren.",
    "Und nach dem Abitur?",
    "Nach dem Abitur habe ich eine Ausbildung als Krankenpflegerin gemacht, das hat drei Jahre gedauert.",
    "Warum gerade dieser Beruf?",
    "Meine Mutter war auch Krankenschwester. Ich habe früh gesehen, wie wichtig diese Arbeit ist.",
    "Wie sah ein normaler Arbeitstag aus?",
    "Der Frühdienst begann um sechs Uhr. Zuerst kam die Übergabe, dann die Runde durch alle Zimmer.",
    "Was war dabei besonders schwer?",
    "Schwer waren die Nächte, wenn wenig Personal da war und viele Patienten gleichzeitig Hilfe brauchten.",
    "Haben Sie darüber mit Kolleginnen gesprochen?",
    "Ja, oft. Wir haben uns nach der Schicht in der Küche getroffen und Kaffee getrunken.",
    "Gab es einen Moment, an den Sie sich besonders erinnern?",
    "Einmal hat sich ein alter Herr nach Wochen bei mir bedankt. Das habe ich nie vergessen.",
    "Würden Sie den Beruf heute wieder wählen?",
    "Vermutlich schon, aber ich würde früher auf meine Gesundheit achten und mehr Pausen machen.",
    "Vielen Dank für das Gespräch.",
    "Sehr gerne, es hat mir Freude gemacht.",
]
PAUSES = [0.4, 0.9, 0.3, 1.2, 0.6, 1.5, 0.5, 0.8, 0.3, 1.0]


def speak(text, voice, folder, index):
    path = os.path.join(folder, f"{index:02d}.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", "155", "-w", path, text], check=True)
    with wave.open(path) as f:
        samples = np.frombuffer(f.readframes(f.getnframes()), dtype=np.int16)
        rate = f.getframerate()
    # espeak-ng speaks at 22050 Hz; resampled linearly to 16 kHz, which is what the recogniser takes anyway
    times = np.arange(0, len(samples) / rate, 1 / RATE)
    return np.interp(times, np.arange(len(samples)) / rate, samples.astype(np.float32)).astype(np.int16)


def trimmed(samples):
    loud = np.nonzero(np.abs(samples) > 300)[0]
    return samples[loud[0]:loud[-1] + 1] if len(loud) else samples


def write_wave(path, parts):
    """The pieces one after the other as a mono 16-bit WAV file."""
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(np.concatenate(parts).tobytes())


def make(path, repeats=1):
    """Writes the interview (its turns `repeats` times over) to `path` and its truth beside it
    (path + ".json": the text of each turn, its speaker, start and end)."""
    parts, truth, at = [], [], 0.0
    with tempfile.TemporaryDirectory() as folder:
        spoken = [trimmed(speak(t, VOICES[i % 2], folder, i)) for i, t in enumerate(TURNS)]
    for r in range(repeats):
        for i, samples in enumerate(spoken):
            n = r * len(TURNS) + i
            pause = np.zeros(int(PAUSES[n % len(PAUSES)] * RATE), dtype=np.int16)
            parts += [pause, samples]
            at += len(pause) / RATE
            truth.append({"text": TURNS[i], "speaker": i % 2, "start": at, "end": at + len(samples) / RATE})
            at += len(samples) / RATE
    parts.append(np.zeros(RATE, dtype=np.int16))
    write_wave(path, parts)
    with open(path + ".json", "w", encoding="utf-8") as f:
        json.dump(truth, f, ensure_ascii=False, indent=1)
    return truth


if __name__ == "__main__":
    make(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 1)
