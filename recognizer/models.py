"""Where a Whisper model comes from: a folder the user chose, the user's cache, or the Hugging Face hub
by name (the hub's own cache under HF_HOME). The hub's ready CTranslate2 conversions are tried first;
where they are refused, OpenAI's checkpoint is fetched and converted into our cache folder."""

import errno
import os

import protocol

# Our names → the hub's ready conversions and OpenAI's checkpoints.
CONVERTED = {name: f"Systran/faster-whisper-{name}" for name in ("tiny", "base", "small", "medium", "large-v3")}
CONVERTED["large-v3-turbo"] = "deepdml/faster-whisper-large-v3-turbo-ct2"
CHECKPOINTS = {name: f"openai/whisper-{name}" for name in ("tiny", "base", "small", "medium", "large-v3")}
CHECKPOINT_FILES = ("config.json", "generation_config.json", "model.safetensors", "tokenizer.json",
                    "preprocessor_config.json")
MODEL_FILES = ("model.bin", "config.json", "tokenizer.json")


class ModelError(Exception):
    """A German message for the user."""


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "hearback", "models")


def converted_folder(name):
    return os.path.join(cache_folder(), f"whisper-{name}")


def is_model(folder):
    return all(os.path.isfile(os.path.join(folder, f)) for f in MODEL_FILES)


def chosen_folder(folder):
    if not is_model(folder):
        raise ModelError(f"Im Ordner „{folder}“ liegt kein Modell für die Erkennung: es fehlt "
                         "model.bin, config.json oder tokenizer.json (ein CTranslate2-Modell von Whisper).")
    return folder


class _Refused(Exception):
    pass


def _hub_errors():
    from huggingface_hub import errors
    return errors


def _download(repo, files, label):
    """Fetches `files` of `repo` into the hub's cache, reporting the bytes; a file is only in the cache
    once complete (the hub's client writes it under another name until then). Raises _Refused when the
    hub will not serve the repository."""
    from huggingface_hub import HfApi, hf_hub_download
    from tqdm import tqdm

    errors = _hub_errors()
    try:
        info = HfApi().model_info(repo, files_metadata=True)
    except (errors.RepositoryNotFoundError, errors.GatedRepoError) as e:
        raise _Refused(str(e))
    except errors.HfHubHTTPError as e:
        if e.response is not None and e.response.status_code in (401, 403, 404):
            raise _Refused(str(e))
        raise
    sizes = {s.rfilename: (s.size or 0) for s in info.siblings}
    missing = [f for f in files if f not in sizes]
    if "model.bin" in missing or "model.safetensors" in missing:
        raise _Refused(f"{repo} hat keine Gewichte")
    # The hub does not always say the sizes beforehand; a file's own download then tells its size.
    known = sum(sizes.get(f, 0) for f in files)
    done = 0

    class Bytes(tqdm):
        def __init__(self, *args, **kwargs):
            kwargs["disable"] = False
            kwargs["file"] = open(os.devnull, "w")
            super().__init__(*args, **kwargs)

        def update(self, n=1):
            super().update(n)
            protocol.download(label, done + self.n, max(known, done + (self.total or self.n)))

    folder = None
    for f in files:
        if f not in sizes:
            continue
        path = hf_hub_download(repo, f, revision=info.sha, tqdm_class=Bytes)
        done += os.path.getsize(path)
        known = max(known, done)
        protocol.download(label, done, known)
        folder = os.path.dirname(path)
    return folder


def _cached(repo, files):
    from huggingface_hub import try_to_load_from_cache
    paths = [try_to_load_from_cache(repo, f) for f in files]
    if all(isinstance(p, str) for p in paths):
        return os.path.dirname(paths[0])
    return None


def _converted(name):
    """OpenAI's checkpoint, fetched and converted into our cache."""
    import conversion
    target = converted_folder(name)
    source = _cached(CHECKPOINTS[name], CHECKPOINT_FILES) or _download(CHECKPOINTS[name], CHECKPOINT_FILES, name)
    protocol.status(f"Das Modell „{name}“ wird für die Erkennung umgewandelt …")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    return conversion.convert(source, target)


def present_folder(name):
    """The folder of model `name` if it is on this machine already (nothing is fetched), else None."""
    ready = CONVERTED.get(name)
    if ready:
        folder = _cached(ready, MODEL_FILES)
        if folder:
            return folder
    if os.path.isdir(converted_folder(name)) and is_model(converted_folder(name)):
        return converted_folder(name)
    return None


def _fetched(name):
    folder = present_folder(name)
    if folder:
        return folder
    ready = CONVERTED.get(name)
    if ready:
        try:
            return _download(ready, MODEL_FILES + ("vocabulary.json", "vocabulary.txt", "preprocessor_config.json"), name)
        except _Refused:
            if name not in CHECKPOINTS:
                raise
    return _converted(name)


def _is_network_error(e):
    """The hub's client raises its HTTP library's transport errors (that library has changed names
    between versions), or its own when offline or when a file could not be had."""
    names = {c.__name__ for c in type(e).__mro__}
    return bool(names & {"TransportError", "OfflineModeIsEnabled", "LocalEntryNotFoundError"})


def model_folder(name):
    """The folder of model `name`, fetching it first if it is not on this machine yet."""
    if name not in CONVERTED and name not in CHECKPOINTS:
        raise ModelError(f"Ein Modell namens „{name}“ kennt die Erkennung nicht.")
    try:
        return _fetched(name)
    except Exception as e:
        raise _explained(e, name) from e


def _explained(e, name):
    if isinstance(e, _Refused):
        return ModelError(f"Das Modell „{name}“ ist auf diesem Rechner nicht vorhanden, und der Hub "
                          "(huggingface.co) gibt es nicht heraus.")
    if _is_network_error(e):
        return ModelError(f"Das Modell „{name}“ ist noch nicht auf diesem Rechner und ließ sich nicht "
                          f"laden: keine Verbindung zu huggingface.co ({type(e).__name__}).")
    if isinstance(e, OSError) and e.errno == errno.ENOSPC:
        return ModelError(f"Kein Platz mehr für das Modell „{name}“ im Zwischenspeicher "
                          f"({cache_folder()} bzw. HF_HOME): der Datenträger ist voll.")
    if isinstance(e, OSError):
        return ModelError(f"Das Modell „{name}“ ließ sich nicht speichern: {e.strerror or e}.")
    return e
