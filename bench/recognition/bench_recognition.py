"""Recognition, measured: per model, the worker as the window runs it beside faster-whisper's own
transcribe() called directly with the same settings (each in a process of its own at niceness 19); the time to the first words, the worker's peak
memory, the word error rate against the known text of a generated two-voice German interview, and how far
the recognised word ends lie from the known turn ends. Prints a Markdown table. Both are timed alike, from
their process's start to its end; transcribe()'s own time (the model's reading and the call) is given
beside, and the ratio of the processes' CPU times, which a busy machine disturbs less than their wall time.

    python bench_recognition.py [--models tiny base small] [--threads 2] [--repeats 2]
Run with the recogniser's own Python (scripts/setup-recognizer makes it)."""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RECOGNIZER = os.path.join(HERE, "..", "..", "recognizer")
sys.path.insert(0, RECOGNIZER)
sys.path.insert(0, HERE)

import interview  # noqa: E402


def words_of(text):
    return re.findall(r"[\wäöüß]+", text.lower())


def word_errors(reference, hypothesis):
    previous = list(range(len(hypothesis) + 1))
    for i, r in enumerate(reference, 1):
        current = [i]
        for j, h in enumerate(hypothesis, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (r != h)))
        previous = current
    return previous[-1]


def run_worker(recording, model, threads, niceness):
    started = time.perf_counter()
    process = subprocess.Popen([sys.executable, os.path.join(RECOGNIZER, "worker.py"), "--model", model,
                                "--threads", str(threads), "--speakers", "off", "--nice", str(niceness), recording],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    first, segments = None, []
    for line in process.stdout:
        message = json.loads(line)
        if message["type"] == "segment":
            if first is None:
                first = time.perf_counter() - started
            segments.append(message)
        elif message["type"] == "error":
            raise RuntimeError(message["message"])
    _, status, usage = os.wait4(process.pid, 0)
    return time.perf_counter() - started, first, usage.ru_maxrss / 1024, segments, cpu_seconds(usage)


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def run_direct(recording, model, threads, niceness):
    """faster-whisper's transcribe() in a process of its own at the worker's niceness, so that both
    compete alike with whatever else the machine runs: the process from its start to its end (Python,
    the imports, the model read, transcribe()), as the worker is timed, and transcribe() alone with the
    model's reading, as it timed itself; and the process's CPU time."""
    started = time.perf_counter()
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--direct", model, str(threads),
                                str(niceness), recording], stdout=subprocess.PIPE, text=True)
    inner = float(process.stdout.read().strip())
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        raise RuntimeError(f"transcribe() direct ended with status {status}")
    return time.perf_counter() - started, inner, cpu_seconds(usage)


def direct(model, threads, niceness, recording):
    import models
    from faster_whisper import WhisperModel
    os.nice(niceness)
    folder = models.model_folder(model)
    started = time.perf_counter()
    whisper = WhisperModel(folder, device="cpu", compute_type="int8", cpu_threads=threads)
    segments, _ = whisper.transcribe(recording, language="de", vad_filter=True, word_timestamps=True)
    for _ in segments:
        pass
    print(time.perf_counter() - started)


def turn_end_errors(truth, segments):
    ends = [w["end"] for s in segments for w in s["words"]]
    return [min(abs(e - turn["end"]) for e in ends) for turn in truth]


def main():
    if sys.argv[1:2] == ["--direct"]:
        return direct(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    parser = argparse.ArgumentParser()
    parser.add_argument("--models", nargs="+", default=["tiny", "base", "small"])
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--repeats", type=int, default=2, help="the interview's turns, so many times over")
    parser.add_argument("--runs", type=int, default=3, help="runs of each: the fastest counted, the first words' median")
    parser.add_argument("--niceness", type=int, default=0,
                        help="of both; the program starts its worker at 19, which on a busy machine measures "
                             "the others' load rather than the worker")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        recording = os.path.join(folder, "interview.wav")
        truth = interview.make(recording, args.repeats)
        length = truth[-1]["end"] + 1
        reference = words_of(" ".join(t["text"] for t in truth))
        print(f"Recording: {length:.0f} s, {len(truth)} turns, {len(reference)} words, two espeak-ng voices; "
              f"{args.threads} threads, niceness {args.niceness}, fastest of {args.runs} runs; load average "
              f"before: {' '.join(f'{x:.1f}' for x in os.getloadavg())}\n")
        print("| Model | Worker (s) | × real time | transcribe() direct, its process (s) | × real time "
              "| worker ÷ direct speed | the same by CPU time | transcribe() alone (s) | First words (s) "
              "| Worker peak memory (MB) | Word error rate | Word end at turn end: median / max (s) |")
        print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |")
        for model in args.models:
            import models
            models.model_folder(model)  # fetched and converted first if it is not here yet
            worker_runs, direct_runs = [], []
            for _ in range(args.runs):  # in turns, so that a change of the machine's load hits both alike
                worker_runs.append(run_worker(recording, model, args.threads, args.niceness))
                direct_runs.append(run_direct(recording, model, args.threads, args.niceness))
            worker_s, _, peak, segments, _ = min(worker_runs, key=lambda run: run[0])
            direct_s = min(run[0] for run in direct_runs)
            inner_s = min(run[1] for run in direct_runs)
            cpu_ratio = min(run[2] for run in direct_runs) / min(run[4] for run in worker_runs)
            first = statistics.median(run[1] for run in worker_runs)
            hypothesis = words_of(" ".join(s["text"] for s in segments))
            wer = word_errors(reference, hypothesis) / len(reference)
            errors = turn_end_errors(truth, segments)
            print(f"| {model} | {worker_s:.1f} | {length / worker_s:.1f} | {direct_s:.1f} | {length / direct_s:.1f} "
                  f"| {direct_s / worker_s:.2f} | {cpu_ratio:.2f} | {inner_s:.1f} | {first:.1f} | {peak:.0f} "
                  f"| {100 * wer:.1f} % | {statistics.median(errors):.2f} / {max(errors):.2f} |", flush=True)


if __name__ == "__main__":
    main()
