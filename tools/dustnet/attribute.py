"""What the scene holds under each false find of an evaluation, and under each missed speck.

Reads a set made by evaluate.py (or calibrate.py) and the finds its last run left beside the
frames (run it from the folder evaluate.py ran from: the set names its frames by that path),
makes each frame again as evaluate.py does, noting where synth drew what, and counts the
model's false repairs by what lies under them. A repair counts for a kind when at least half of
its spots come within 2 pixels of it beyond their radius (the scene's lines, at most 3 pixels
wide, within 3.5 of their middle); the first kind that matches, in this order:
- "thin line": the hard content's thin sharp lines (wires, window bars, strokes);
- "lettering": the hard content's made-up letters;
- "scene line": the scene's own thin lines (wires, twigs: synth.scene);
- "scene dot": the scene's own small details (highlights, dots);
- "texture": the hard content's high-contrast texture;
- "other": edges, patches, bands and soft content.
Missed visible specks (counted as evaluate.py counts them) are split into those on the texture
and the rest. synth's own functions draw the frames, wrapped only to note what they draw, so
every frame is the one evaluate.py scored.

  /usr/bin/python3 tools/dustnet/evaluate.py --model <model.onnx> --runner <dust_eval> --out build/dustnet/eval
  /usr/bin/python3 tools/dustnet/attribute.py --out build/dustnet/eval
"""
import argparse
import contextlib
import math
import os
import pickle

import torch

import evaluate
import synth

KINDS = ("thin line", "lettering", "scene line", "scene dot", "texture", "other")


@contextlib.contextmanager
def noting(notes):
    """Wraps synth's drawing functions so that a frame made meanwhile notes, of its scene, the
    hard thin lines and letters (coverage planes), the textured region, the scene's own thin
    lines (their points) and small details (centre and radius). The dust drawn after the scene
    is not noted, and nothing drawn or drawn from the generators changes."""
    stroke, blob, lettering, hard, polyline, scene = (
        synth._stroke, synth.blob_distance, synth._lettering, synth.hard_details,
        synth.polyline_distance, synth.scene)
    state = {"scene": False, "letters": False, "hard": False}

    def noted_stroke(ink, pts, width):
        stroke(ink, pts, width)
        stroke(notes["lettering"] if state["letters"] else notes["thin line"], pts, width)

    def noted_blob(rng, cy, cx, radius, y0, x0, h, w):
        if state["scene"] and not state["hard"]:
            notes["dots"].append((cx, cy, radius))
        return blob(rng, cy, cx, radius, y0, x0, h, w)

    def noted_polyline(pts, y0, x0, h, w):
        if state["scene"] and not state["hard"]:
            notes["lines"].append(pts.tolist())
        return polyline(pts, y0, x0, h, w)

    def noted_hard(rng, h, w, frame=None, bounded=False, regions=None):
        return hard(rng, h, w, frame, bounded, notes["regions"])

    def within(flag, fn):
        def wrapped(*args, **kwargs):
            state[flag] = True
            try:
                return fn(*args, **kwargs)
            finally:
                state[flag] = False
        return wrapped

    synth._stroke, synth.blob_distance = noted_stroke, noted_blob
    synth.polyline_distance, synth.scene = noted_polyline, within("scene", scene)
    synth._lettering, synth.hard_details = within("letters", lettering), within("hard", noted_hard)
    try:
        yield
    finally:
        synth._stroke, synth.blob_distance = stroke, blob
        synth.polyline_distance, synth.scene = polyline, scene
        synth._lettering, synth.hard_details = lettering, hard


def scene_notes(args, name, k):
    """Where frame k of a set has thin lines, letters, small details and texture."""
    notes = {"thin line": torch.zeros(args.height, args.width),
             "lettering": torch.zeros(args.height, args.width), "dots": [], "lines": [],
             "regions": {}}
    with noting(notes):
        evaluate.render_frame(args, name, k)
    texture = notes["regions"].get("texture")
    notes["texture"] = (texture if texture is not None
                        else torch.zeros(args.height, args.width)).numpy()
    notes["thin line"], notes["lettering"] = notes["thin line"].numpy(), notes["lettering"].numpy()
    return notes


def kind_of(repair, notes):
    def near_plane(plane):
        hits = 0
        for x, y, r, _ in repair:
            reach, xi, yi = int(r + 2), int(x), int(y)
            window = plane[max(0, yi - reach):yi + reach + 1, max(0, xi - reach):xi + reach + 1]
            hits += window.size > 0 and window.max() > 0.3
        return hits >= 0.5 * len(repair)

    def near_dot():
        return any(sum(math.hypot(x - dx, y - dy) <= dr + r + 2 for x, y, r, _ in repair)
                   >= 0.5 * len(repair) for dx, dy, dr in notes["dots"])

    def near_line():
        # the scene's lines are at most 3 pixels wide
        return any(sum(evaluate.distance_to_polyline(pts, x, y) <= r + 3.5
                       for x, y, r, _ in repair) >= 0.5 * len(repair) for pts in notes["lines"])

    for kind in ("thin line", "lettering"):
        if near_plane(notes[kind]):
            return kind
    if near_line():
        return "scene line"
    if near_dot():
        return "scene dot"
    return "texture" if near_plane(notes["texture"]) else "other"


class _Truth(pickle.Unpickler):
    """truth.pkl as evaluate.py wrote it: run as a script, its Found lives in __main__."""

    def find_class(self, module, name):
        if name == "Found":
            return evaluate.Found
        return super().find_class(module, name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--method", default="model", choices=["model", "classic"])
    ap.add_argument("--finds", help="a folder of .finds files kept from another run (by name)")
    evaluate.arguments(ap, runner=False)
    args = ap.parse_args()
    with open(os.path.join(args.out, "truth.pkl"), "rb") as f:
        key, truth = _Truth(f).load()
    if key != evaluate.frames_key(args):
        raise SystemExit("the set in --out was made with other arguments")
    counts = {}
    for name in ("soft", "hard"):
        frames = [f for f in truth if f["set"] == name]
        for k, frame in enumerate(frames):
            path = frame["path"] + ".finds"
            if args.finds:
                path = os.path.join(args.finds, os.path.basename(path))
            finds = evaluate.read_finds(path)[0][args.method]
            false = evaluate.false_repairs(frame, finds)
            missed = [o.params for o in frame["objects"] if evaluate.counted_speck(o, args)
                      and not evaluate.speck_found(o.params, finds)]
            if not false and not missed:
                continue
            notes = scene_notes(args, name, k)
            row = (name, "clean" if frame["clean"] else "dusty")
            tally = counts.setdefault(row, {kind: 0 for kind in KINDS} | {
                "missed on texture": 0, "missed elsewhere": 0})
            for rep in false:
                tally[kind_of(rep, notes)] += 1
            for p in missed:
                on = notes["texture"][min(int(p["cy"]), args.height - 1),
                                      min(int(p["cx"]), args.width - 1)] > 0.5
                tally["missed on texture" if on else "missed elsewhere"] += 1
    columns = list(KINDS) + ["missed on texture", "missed elsewhere"]
    print("| frames | " + " | ".join(f"false: {c}" if c in KINDS else c for c in columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    for row in sorted(counts):
        print(f"| {row[0]}, {row[1]} | " + " | ".join(str(counts[row][c]) for c in columns) + " |")


if __name__ == "__main__":
    main()
