"""The correction trial's material: a German interview of two espeak-ng voices, about four minutes and 30
turns, many answers opening with a short answer and a pause ("Ja, gerne." ...), with its known turn and word
times, and a recognition draft of it made from that truth: cues that cut across turns (about a quarter span a
speaker change), about 9 % wrong words, no speakers, once as SubRip and once as JSON with word times.

Writes into the folder given: interview.wav, truth.json (turns, words, the wrong words, where each turn
change lies in the cues), draft.srt, draft.json."""

import json
import os
import random
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "recognition"))
import interview  # noqa: E402

RATE = interview.RATE

# Each turn as its phrases: a short answer is a phrase of its own, followed by a pause inside the turn.
TURNS = [
    ["Guten Tag, schön, dass Sie Zeit gefunden haben. Erzählen Sie doch zuerst, wo Sie aufgewachsen sind."],
    ["Ja, gerne.", "Ich bin in einem kleinen Dorf in der Nähe von Kassel aufgewachsen, mit zwei älteren Brüdern "
     "und einem Hund, der Bello hieß. Im Sommer waren wir fast jeden Tag am Fluss, im Winter auf dem "
     "Schlitten am Hang hinter der Kirche."],
    ["Sind Sie dort auch zur Schule gegangen?"],
    ["Ja.", "Die Grundschule war im Dorf, später bin ich jeden Morgen mit dem Bus in die Stadt gefahren, "
     "eine halbe Stunde hin und eine halbe Stunde zurück. Im Winter war es oft noch dunkel, wenn wir "
     "losfuhren."],
    ["War das anstrengend?"],
    ["Nein.", "Eigentlich nicht, im Bus saßen alle meine Freundinnen, wir haben gelacht und Hausaufgaben "
     "abgeschrieben. Der Fahrer hat meistens Radio gehört und uns in Ruhe gelassen."],
    ["Und nach dem Abitur, was kam dann?"],
    ["Hm, ja.", "Nach dem Abitur habe ich eine Ausbildung als Krankenpflegerin gemacht, das hat drei Jahre "
     "gedauert, in einem großen Klinikum. Die ersten Wochen waren hart, weil ich so vieles zum ersten "
     "Mal gesehen habe."],
    ["Warum gerade dieser Beruf?"],
    ["Meine Mutter war auch Krankenschwester. Ich habe früh gesehen, wie wichtig diese Arbeit ist, und wollte "
     "etwas mit Menschen machen. Ein Büro konnte ich mir nie vorstellen, da wäre ich unglücklich "
     "geworden."],
    ["Hat Ihre Mutter Ihnen zugeraten?"],
    ["Nein.", "Sie hat eher gewarnt, wegen der Schichten und des Geldes, aber sie hat mich nie aufgehalten.",
     "Später war sie sogar stolz darauf und hat es allen Nachbarn erzählt."],
    ["Wie sah ein normaler Arbeitstag aus?"],
    ["Der Frühdienst begann um sechs Uhr. Zuerst kam die Übergabe, dann die Runde durch alle Zimmer, das "
     "Waschen, die Medikamente und das Frühstück. Mittags kamen die Visiten, und am Nachmittag mussten "
     "wir alles aufschreiben, was am Tag passiert war."],
    ["Was war dabei besonders schwer?"],
    ["Hm, ja.", "Schwer waren die Nächte, wenn wenig Personal da war und viele Patienten gleichzeitig Hilfe "
     "brauchten. Man läuft dann von Zimmer zu Zimmer und hat immer das Gefühl, dass man zu spät kommt."],
    ["Haben Sie darüber mit Kolleginnen gesprochen?"],
    ["Ja, oft.", "Wir haben uns nach der Schicht in der Küche getroffen und Kaffee getrunken, manchmal bis "
     "zum Mittag. Das hat uns zusammengehalten, auch wenn wir sehr müde waren."],
    ["Gab es einen Moment, an den Sie sich besonders erinnern?"],
    ["Ja, gerne.", "Einmal hat sich ein alter Herr nach Wochen bei mir bedankt, mit einem Brief in krummer "
     "Schrift. Das habe ich nie vergessen. Er hatte sich jeden Namen auf der Station gemerkt und allen "
     "gedankt."],
    ["Haben Sie den Brief noch?"],
    ["Ja.", "Er liegt in einer Schublade bei den Fotos von damals, zusammen mit meinem ersten Namensschild "
     "und einer Karte von meiner Klasse."],
    ["Später haben Sie die Station gewechselt, richtig?"],
    ["Ja, genau.", "Nach zehn Jahren bin ich auf die Kinderstation gegangen, weil ich die Arbeit mit Familien "
     "mochte. Dort bin ich dann geblieben, bis zur Rente vor zwei Jahren."],
    ["Würden Sie den Beruf heute wieder wählen?"],
    ["Hm, ja.", "Vermutlich schon, aber ich würde früher auf meine Gesundheit achten und mehr Pausen machen. Mein Rücken hat mir die vielen Jahre nicht "
     "verziehen."],
    ["Was raten Sie jungen Leuten, die anfangen wollen?"],
    ["Nein, also.", "Ich rate niemandem ab, aber man sollte wissen, worauf man sich einlässt, und sich Hilfe "
     "holen, wenn es zu viel wird. Und man sollte sich Kolleginnen suchen, mit denen man lachen kann."],
    ["Vielen Dank für das Gespräch."],
    ["Sehr gerne, es hat mir Freude gemacht, noch einmal an alles zurückzudenken."],
]
TURN_PAUSES = [0.4, 0.9, 0.3, 1.2, 0.6, 1.5, 0.5, 0.8, 0.3, 1.0, 0.7, 1.3, 0.45, 1.1]
SHORT_ANSWER_PAUSES = [0.45, 0.6, 0.35, 0.7, 0.5]
# What a recogniser makes of a word now and then: near in sound, wrong in meaning.
CONFUSIONS = {
    "Kassel": "Kessel", "Dorf": "Torf", "Bus": "Buß", "Stadt": "statt", "Brüdern": "Brüder", "Hund": "und",
    "Schichten": "Schicksal", "Küche": "Kirche", "Kaffee": "Café", "Brief": "Rief", "Herr": "er",
    "Mutter": "Butter", "Übergabe": "Übergang", "Runde": "Wunde", "Waschen": "Taschen", "Geldes": "Gelds",
}
SWAPS = ["das", "dass", "den", "dem", "in", "im", "wir", "mir", "sie", "die", "ein", "kein", "und", "um"]


def spoken_turns(folder):
    """Each turn's phrases as samples, in the voice of its speaker."""
    turns = []
    for index, phrases in enumerate(TURNS):
        voice = interview.VOICES[index % 2]
        turns.append([interview.trimmed(interview.speak(p, voice, folder, index * 10 + k))
                      for k, p in enumerate(phrases)])
    return turns


def place_words(phrase, start, end):
    """The phrase's words with times shared out by their letters; the last ends where the voice ends."""
    words = phrase.split()
    weights = [len(w) + 1 for w in words]
    total, at, placed = sum(weights), start, []
    for word, weight in zip(words, weights):
        length = (end - start) * weight / total
        placed.append({"word": word, "start": at, "end": at + length})
        at += length
    placed[-1]["end"] = end
    return placed


def recording(path):
    with tempfile.TemporaryDirectory() as folder:
        turns = spoken_turns(folder)
    parts, truth, at = [np.zeros(int(0.8 * RATE), dtype=np.int16)], [], 0.8
    for index, phrases in enumerate(turns):
        if index > 0:
            pause = TURN_PAUSES[index % len(TURN_PAUSES)]
            parts.append(np.zeros(int(pause * RATE), dtype=np.int16))
            at += int(pause * RATE) / RATE
        words, start = [], at
        for k, samples in enumerate(phrases):
            if k > 0:
                pause = SHORT_ANSWER_PAUSES[index % len(SHORT_ANSWER_PAUSES)]
                parts.append(np.zeros(int(pause * RATE), dtype=np.int16))
                at += int(pause * RATE) / RATE
            words += place_words(TURNS[index][k], at, at + len(samples) / RATE)
            parts.append(samples)
            at += len(samples) / RATE
        truth.append({"speaker": index % 2, "text": " ".join(TURNS[index]), "start": start, "end": at,
                      "words": words})
    parts.append(np.zeros(RATE, dtype=np.int16))
    interview.write_wave(path, parts)
    return truth


def bare(word):
    return word.strip(".,?!")


def misheard(words, share, rng):
    """About `share` of the words replaced by what a recogniser might have heard; the replaced ones listed."""
    wrong = []
    for index, word in enumerate(words):
        if rng.random() >= share:
            continue
        stem, tail = bare(word["word"]), word["word"][len(bare(word["word"])):]
        if stem in CONFUSIONS:
            heard = CONFUSIONS[stem]
        elif stem.lower() in SWAPS:
            options = [s for s in SWAPS if s != stem.lower()]
            heard = rng.choice(options)
            heard = heard.capitalize() if stem[0].isupper() else heard
        elif len(stem) > 4:
            heard = stem[:-1] if rng.random() < 0.5 else stem + "e"
        else:
            continue
        wrong.append({"word": index, "heard": heard + tail, "right": word["word"]})
        word["word"] = heard + tail
    return wrong


def cues(truth, rng):
    """The words cut into cues of 3–9 s, as a recogniser cuts them by time rather than by voice: where a turn
    ends, a cue that is still short runs on into the next turn."""
    cut, current, cue_start = [], [], None
    for turn_index, turn in enumerate(truth):
        for word_index, word in enumerate(turn["words"]):
            if not current:
                cue_start = word["start"]
            current.append((turn_index, word_index))
            length = word["end"] - cue_start
            last_of_turn = word_index == len(turn["words"]) - 1
            sentence_end = word["word"].endswith((".", "?", "!"))
            if (last_of_turn and length >= 2.0 and rng.random() < 0.75) or length >= 7.0 \
                    or (sentence_end and length >= 4.0 and not last_of_turn):
                cut.append(current)
                current = []
    if current:
        cut.append(current)
    return cut


def draft(truth, share_wrong=0.13, seed=7):
    rng = random.Random(seed)
    flat = [w for turn in truth for w in turn["words"]]
    heard = [dict(w) for w in flat]
    wrong = misheard(heard, share_wrong, rng)
    number = {}
    for turn_index, turn in enumerate(truth):
        for word_index in range(len(turn["words"])):
            number[(turn_index, word_index)] = len(number)
    segments, changes = [], []
    for cue_index, cue in enumerate(cues(truth, rng)):
        words = [heard[number[key]] for key in cue]
        segments.append({"start": round(words[0]["start"], 3), "end": round(words[-1]["end"], 3),
                         "text": " ".join(w["word"] for w in words),
                         "words": [{"word": w["word"], "start": round(w["start"], 3), "end": round(w["end"], 3),
                                    "probability": 0.9} for w in words]})
        for k, (turn_index, word_index) in enumerate(cue):
            for entry in wrong:
                if entry["word"] == number[(turn_index, word_index)]:
                    entry.update(cue=cue_index, at=k)
            if word_index == 0 and turn_index > 0:
                # The caret's place for F2: before the k-th word of this cue (0: the cue's start).
                changes.append({"turn": turn_index, "cue": cue_index, "word": k})
    return segments, wrong, changes


def srt_time(seconds):
    ms = int(round(seconds * 1000))
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d},{ms % 1000:03d}"


def write(folder):
    truth = recording(os.path.join(folder, "interview.wav"))
    segments, wrong, changes = draft(truth)
    with open(os.path.join(folder, "draft.json"), "w", encoding="utf-8") as f:
        json.dump({"segments": segments}, f, ensure_ascii=False, indent=1)
    with open(os.path.join(folder, "draft.srt"), "w", encoding="utf-8") as f:
        for index, segment in enumerate(segments, 1):
            f.write(f"{index}\n{srt_time(segment['start'])} --> {srt_time(segment['end'])}\n{segment['text']}\n\n")
    with open(os.path.join(folder, "truth.json"), "w", encoding="utf-8") as f:
        json.dump({"turns": truth, "wrong": wrong, "changes": changes, "cues": len(segments)}, f,
                  ensure_ascii=False, indent=1)
    words = sum(len(t["words"]) for t in truth)
    across = len({c["cue"] for c in changes if c["word"] > 0})
    print(f"{len(truth)} turns, {truth[-1]['end']:.1f} s, {words} words, {len(wrong)} wrong "
          f"({100 * len(wrong) / words:.1f} %), {len(segments)} cues, {across} across a speaker change",
          file=sys.stderr)


if __name__ == "__main__":
    write(sys.argv[1])
