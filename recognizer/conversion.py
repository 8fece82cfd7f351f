"""OpenAI's Whisper weights (safetensors, as the hub serves them) turned into a CTranslate2 model with
CTranslate2's own WhisperSpec model description, filled straight from the arrays: no torch, no transformers."""

import itertools
import json
import os
import shutil

import numpy as np
from ctranslate2.converters import utils
from ctranslate2.specs import common_spec, whisper_spec
from safetensors.numpy import load_file

# Files beside the weights that faster-whisper reads from the model's folder.
COPIED_FILES = ("tokenizer.json", "preprocessor_config.json")


class _Weights:
    def __init__(self, arrays):
        self._arrays = arrays

    def get(self, name):
        return self._arrays.get(name)

    def __getitem__(self, name):
        return self._arrays[name]

    def linear(self, node, prefix):
        node.weight = self[prefix + ".weight"]
        bias = self.get(prefix + ".bias")
        if bias is not None:
            node.bias = bias

    def layer_norm(self, node, prefix):
        node.gamma = self[prefix + ".weight"]
        node.beta = self[prefix + ".bias"]

    def attention(self, node, prefix, self_attention):
        q, k, v = (common_spec.LinearSpec() for _ in range(3))
        self.linear(q, prefix + ".q_proj")
        self.linear(k, prefix + ".k_proj")
        self.linear(v, prefix + ".v_proj")
        if self_attention:
            utils.fuse_linear(node.linear[0], [q, k, v])
        else:
            utils.fuse_linear(node.linear[0], [q])
            utils.fuse_linear(node.linear[1], [k, v])
        self.linear(node.linear[-1], prefix + ".out_proj")

    def feed_forward(self, node, prefix):
        self.linear(node.linear_0, prefix + ".fc1")
        self.linear(node.linear_1, prefix + ".fc2")
        self.layer_norm(node.layer_norm, prefix + ".final_layer_norm")


def _encoder(node, w):
    for conv in ("conv1", "conv2"):
        getattr(node, conv).weight = w[f"model.encoder.{conv}.weight"]
        getattr(node, conv).bias = w[f"model.encoder.{conv}.bias"]
    node.position_encodings.encodings = w["model.encoder.embed_positions.weight"]
    w.layer_norm(node.layer_norm, "model.encoder.layer_norm")
    for i, layer in enumerate(node.layer):
        prefix = f"model.encoder.layers.{i}"
        w.attention(layer.self_attention, prefix + ".self_attn", self_attention=True)
        w.layer_norm(layer.self_attention.layer_norm, prefix + ".self_attn_layer_norm")
        w.feed_forward(layer.ffn, prefix)


def _decoder(node, w):
    node.embeddings.weight = w["model.decoder.embed_tokens.weight"]
    node.position_encodings.encodings = w["model.decoder.embed_positions.weight"]
    w.layer_norm(node.layer_norm, "model.decoder.layer_norm")
    for i, layer in enumerate(node.layer):
        prefix = f"model.decoder.layers.{i}"
        w.attention(layer.self_attention, prefix + ".self_attn", self_attention=True)
        w.layer_norm(layer.self_attention.layer_norm, prefix + ".self_attn_layer_norm")
        w.attention(layer.attention, prefix + ".encoder_attn", self_attention=False)
        w.layer_norm(layer.attention.layer_norm, prefix + ".encoder_attn_layer_norm")
        w.feed_forward(layer.ffn, prefix)
    # The output projection is tied to the token embeddings unless the file has its own.
    projection = w.get("proj_out.weight")
    node.projection.weight = projection if projection is not None else node.embeddings.weight


def _vocabulary(source, vocab_size):
    with open(os.path.join(source, "tokenizer.json"), encoding="utf-8") as f:
        tokenizer = json.load(f)
    ids = dict(tokenizer["model"]["vocab"])
    for added in tokenizer.get("added_tokens", []):
        ids[added["content"]] = added["id"]
    tokens = [token for token, _ in sorted(ids.items(), key=lambda item: item[1])][:vocab_size]
    tokens.extend("<|%.2f|>" % (i * 0.02) for i in range(vocab_size - len(tokens)))
    return tokens


def _config(node, source, decoder_layers, decoder_heads):
    with open(os.path.join(source, "generation_config.json"), encoding="utf-8") as f:
        generation = json.load(f)
    config = node.config
    config.suppress_ids = generation["suppress_tokens"]
    config.suppress_ids_begin = generation["begin_suppress_tokens"]
    config.lang_ids = sorted(generation.get("lang_to_id", {}).values())
    heads = generation.get("alignment_heads")
    if not heads:  # the last half of the layers, as CTranslate2's own converter takes then
        heads = list(itertools.product(range(decoder_layers // 2, decoder_layers), range(decoder_heads)))
    config.alignment_heads = [tuple(h) for h in heads]
    config.add_attribute("loader", "WhisperLoader")


def convert(source, target, quantization="int8"):
    """Writes the CTranslate2 model of the Whisper checkpoint in folder `source` to folder `target`,
    first under a temporary name beside it, so that an interrupted conversion leaves no folder that
    could be taken for a model."""
    with open(os.path.join(source, "config.json"), encoding="utf-8") as f:
        hf = json.load(f)
    w = _Weights(load_file(os.path.join(source, "model.safetensors")))
    model = whisper_spec.WhisperSpec(hf["encoder_layers"], hf["encoder_attention_heads"],
                                     hf["decoder_layers"], hf["decoder_attention_heads"])
    _encoder(model.encoder, w)
    _decoder(model.decoder, w)
    _config(model, source, hf["decoder_layers"], hf["decoder_attention_heads"])
    model.register_vocabulary(_vocabulary(source, hf["vocab_size"]))
    model.validate()
    model.optimize(quantization=quantization)

    partial = target + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    model.save(partial)
    for name in COPIED_FILES:
        shutil.copy(os.path.join(source, name), os.path.join(partial, name))
    os.replace(partial, target)
    return target


if __name__ == "__main__":
    import sys
    convert(sys.argv[1], sys.argv[2])
    np.seterr()
