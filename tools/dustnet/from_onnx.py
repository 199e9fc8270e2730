"""Turns a shipped DustNet ONNX file back into a checkpoint that train.py can start from (--init).

The export folds batch norm into the convolutions and the logit offset into the last bias;
this puts the folded weights into the convolutions, makes every batch norm an identity
(mean 0, variance 1 − eps, scale 1, shift the folded bias) and takes the offset back out, so
the checkpoint's logits are the trained network's. Fine-tuning from it should keep the batch
norms frozen (train.py --frozen-norms), as their statistics are gone.

  /usr/bin/python3 tools/dustnet/from_onnx.py NegativeCore/Resources/Models/DustNet.onnx \\
      build/dustnet/shipped.pt --offset -2.5
"""
import argparse

import onnx
import torch
from onnx import numpy_helper
from torch import nn

import model as dustnet


def convolutions_in_order(net):
    """The network's convolutions in the order a forward pass runs them."""
    order = []
    handles = [m.register_forward_hook(lambda m, i, o: order.append(m))
               for m in net.modules() if isinstance(m, nn.Conv2d)]
    with torch.no_grad():
        net.eval()(torch.zeros(1, 1, 64, 64))
    for h in handles:
        h.remove()
    return order


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("onnx")
    ap.add_argument("checkpoint")
    ap.add_argument("--offset", type=float, required=True, help="the offset the file was exported with")
    args = ap.parse_args()

    graph = onnx.load(args.onnx).graph
    weights = {t.name: torch.from_numpy(numpy_helper.to_array(t).copy()) for t in graph.initializer}
    nodes = [n for n in graph.node if n.op_type == "Conv"]
    net = dustnet.DustNet()
    convs = convolutions_in_order(net)
    if len(nodes) != len(convs):
        raise SystemExit(f"{len(nodes)} convolutions in the file, {len(convs)} in the network")
    norms = {}  # convolution -> the batch norm after it
    for m in net.modules():
        if isinstance(m, nn.Sequential) and len(m) >= 2 and isinstance(m[0], nn.Conv2d) and \
                isinstance(m[1], nn.BatchNorm2d):
            norms[m[0]] = m[1]
    with torch.no_grad():
        for node, conv in zip(nodes, convs):
            w = weights[node.input[1]]
            b = weights[node.input[2]] if len(node.input) > 2 else torch.zeros(w.shape[0])
            if w.shape != conv.weight.shape:
                raise SystemExit(f"shape {tuple(w.shape)} against {tuple(conv.weight.shape)}")
            conv.weight.copy_(w)
            if conv in norms:
                bn = norms[conv]
                bn.weight.fill_(1)
                bn.bias.copy_(b)
                bn.running_mean.zero_()
                bn.running_var.fill_(1 - bn.eps)
            else:
                conv.bias.copy_(b)
        net.head[-1].bias -= args.offset
    # Exported again with the offset, the checkpoint must give back the file's weights.
    folded = dustnet.Exported(net, args.offset)
    again = [m for m in convolutions_in_order(folded.net)]
    worst = 0.0
    for node, conv in zip(nodes, again):
        worst = max(worst, (conv.weight - weights[node.input[1]]).abs().max().item())
        if len(node.input) > 2:
            worst = max(worst, (conv.bias - weights[node.input[2]]).abs().max().item())
    if worst > 1e-5:
        raise SystemExit(f"the weights come back changed by {worst:.2e}")
    torch.save({"model": net.state_dict()}, args.checkpoint)
    print(f"{args.checkpoint}: {len(convs)} convolutions, weights back within {worst:.1e}")


if __name__ == "__main__":
    main()
