"""The transformer of transformer_benchmark.cc in PyTorch, on one thread.

Same architecture and work: pre-norm encoder layers over a 20-token source
with the decoder's cross-attention keys and values computed once, then one
decoder step at a time with self-attention over a preallocated cache, the
output layer and log-softmax. A decode step's one-row products run through
matrix-vector products (torch.addmv), as a tuned decoder runs them; the same
steps through F.linear (a one-row matrix product) are timed too. Prints the
median processor times in milliseconds as JSON: {"encode_ms": ...,
"decode_step_ms": ... (addmv), "decode_step_linear_ms": ...}.
"""
import json
import statistics
import sys
import time

import torch
import torch.nn.functional as F

VOCAB, D, HEADS, LAYERS, FFN, SOURCE, MAX_STEPS = 8000, 512, 8, 6, 2048, 20, 32
HEAD_DIM = D // HEADS


def weights(*shape, scale):
    return (torch.rand(*shape) * 2 - 1) * scale


def dense(inputs, outputs, q_scale=1.0):
    scale = inputs ** -0.5 * q_scale
    return weights(outputs, inputs, scale=scale), weights(outputs, scale=0.01)


def norm():
    return torch.ones(D), weights(D, scale=0.01)


def layer_norm(x, params):
    return F.layer_norm(x, (D,), params[0], params[1], 1e-5)


def linear(x, params):
    return F.linear(x, params[0], params[1])


def vector_linear(x, params):
    """One row times the weights as a matrix-vector product."""
    return torch.addmv(params[1], params[0], x.view(-1)).view(1, -1)


def feed_forward(x, layer, linear=linear):
    n = layer_norm(x, layer["ffn_norm"])
    return x + linear(F.relu(linear(n, layer["hidden"])), layer["out"])


def make_model():
    torch.manual_seed(1)
    q_scale = HEAD_DIM ** -0.5
    encoder = [{"attention_norm": norm(), "q": dense(D, D, q_scale), "k": dense(D, D),
                "v": dense(D, D), "o": dense(D, D), "ffn_norm": norm(),
                "hidden": dense(D, FFN), "out": dense(FFN, D)} for _ in range(LAYERS)]
    decoder = [{"self_norm": norm(), "q": dense(D, D, q_scale), "k": dense(D, D),
                "v": dense(D, D), "self_o": dense(D, D), "cross_norm": norm(),
                "cross_q": dense(D, D, q_scale), "cross_k": dense(D, D), "cross_v": dense(D, D),
                "cross_o": dense(D, D), "ffn_norm": norm(), "hidden": dense(D, FFN),
                "out": dense(FFN, D)} for _ in range(LAYERS)]
    return {"source_embedding": weights(VOCAB, D, scale=1.0),
            "source_positions": weights(SOURCE, D, scale=0.1), "encoder": encoder,
            "encoder_norm": norm(), "target_embedding": weights(VOCAB, D, scale=1.0),
            "target_positions": weights(MAX_STEPS, D, scale=0.1), "decoder": decoder,
            "decoder_norm": norm(), "logits": dense(D, VOCAB)}


def heads(x, rows):
    return x.view(rows, HEADS, HEAD_DIM).transpose(0, 1)


def encode(model, ids):
    x = model["source_embedding"][ids] + model["source_positions"]
    for layer in model["encoder"]:
        n = layer_norm(x, layer["attention_norm"])
        q = heads(linear(n, layer["q"]), SOURCE)
        k = heads(linear(n, layer["k"]), SOURCE)
        v = heads(linear(n, layer["v"]), SOURCE)
        probs = torch.softmax(q @ k.transpose(1, 2), dim=-1)
        context = (probs @ v).transpose(0, 1).reshape(SOURCE, D)
        x = x + linear(context, layer["o"])
        x = feed_forward(x, layer)
    memory = layer_norm(x, model["encoder_norm"])
    return [(heads(linear(memory, layer["cross_k"]), SOURCE).contiguous(),
             heads(linear(memory, layer["cross_v"]), SOURCE).contiguous())
            for layer in model["decoder"]]


def decode_step(model, token, t, caches, cross, linear=vector_linear):
    x = model["target_embedding"][token].view(1, D) + model["target_positions"][t]
    for layer, (k_cache, v_cache), (cross_k, cross_v) in zip(model["decoder"], caches, cross):
        n = layer_norm(x, layer["self_norm"])
        q = linear(n, layer["q"]).view(HEADS, 1, HEAD_DIM)
        k_cache[:, t] = linear(n, layer["k"]).view(HEADS, HEAD_DIM)
        v_cache[:, t] = linear(n, layer["v"]).view(HEADS, HEAD_DIM)
        probs = torch.softmax(q @ k_cache[:, :t + 1].transpose(1, 2), dim=-1)
        x = x + linear((probs @ v_cache[:, :t + 1]).view(1, D), layer["self_o"])
        n = layer_norm(x, layer["cross_norm"])
        q = linear(n, layer["cross_q"]).view(HEADS, 1, HEAD_DIM)
        probs = torch.softmax(q @ cross_k.transpose(1, 2), dim=-1)
        x = x + linear((probs @ cross_v).view(1, D), layer["cross_o"])
        x = feed_forward(x, layer, linear)
    return torch.log_softmax(linear(layer_norm(x, model["decoder_norm"]), model["logits"]), dim=-1)


def main():
    repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    torch.set_num_threads(1)
    model = make_model()
    ids = torch.tensor([(i * 397 + 11) % VOCAB for i in range(SOURCE)])
    encode_ms = []
    with torch.inference_mode():
        for _ in range(3):
            cross = encode(model, ids)
        for _ in range(repetitions):
            start = time.process_time()
            cross = encode(model, ids)
            encode_ms.append((time.process_time() - start) * 1e3)
        caches = [(torch.zeros(HEADS, MAX_STEPS, HEAD_DIM), torch.zeros(HEADS, MAX_STEPS, HEAD_DIM))
                  for _ in range(LAYERS)]
        step_ms = {vector_linear: [], linear: []}
        token = 1
        # The two ways alternate sentence by sentence, so that both see the
        # same state of the machine.
        for sentence in range(repetitions // 4 + 2):
            for way, times in step_ms.items():
                start = time.process_time()
                for t in range(SOURCE):
                    decode_step(model, token, t, caches, cross, way)
                    token = (token * 31 + 7) % VOCAB
                if sentence > 0:  # the first sentence warms up
                    times.append((time.process_time() - start) * 1e3 / SOURCE)
    print(json.dumps({"encode_ms": statistics.median(encode_ms),
                      "decode_step_ms": statistics.median(step_ms[vector_linear]),
                      "decode_step_linear_ms": statistics.median(step_ms[linear]),
                      "threads": torch.get_num_threads()}))


if __name__ == "__main__":
    main()
