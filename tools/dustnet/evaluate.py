"""Evaluates the dust model against the classic finders on a held-out synthetic set.

Frames come from synth.py with seeds no training run uses. Each frame's scan (grey
transmission) goes through dust_eval, which runs the classic scan pass on the scan and the
model's finds on the library's own print of it (Converter::modelFinds), both at one
sensitivity. Reported, for each method:
- recall of visible specks of 3 pixels across and more (visible: changing the print by
  synth.VISIBLE on average over the object's core, both in synth's own print and in the
  library's, which the model pass sees): a speck counts as found when a find
  lies within its radius + 3 pixels of its centre;
- recall of visible hairs (curved) and scratches (straight): found when finds cover at least
  half of the line's length (a point is covered within a find's radius + half the line's width
  + 1 pixel);
- false finds per megapixel on clean grainy frames (repairs, a chain counting once), and on the
  dusty frames those finds that touch no dust at all.
Besides the frames of soft scenes, a second set carries hard-edged content (synth.hard_details:
charts, sharp shapes, lettering, thin sharp lines, high-contrast texture), clean and dusty; the
table has a row per method for each set and for both together.

  /usr/bin/python3 tools/dustnet/evaluate.py --model NegativeCore/Resources/Models/DustNet.onnx \
      --runner build/release/tools/dustnet/dust_eval --out build/dustnet/eval
"""
import argparse
import math
import os
import pickle
import subprocess
import time

import numpy
import torch

import synth

EVAL_SEED = 9_000_000_000
HARD_OFFSET = 500_000  # the hard-edged frames' seeds follow the first frame's at this distance
BORDER = 10  # pixels: the classic finder never reports a component touching the frame's edge


class Found:
    """What scoring needs of a dust object: its kind, shape parameters and whether it can be
    seen: visible in synth's own print of the frame, shows in the library's (set by
    make_frames)."""

    def __init__(self, obj):
        self.kind, self.params, self.visible = obj.kind, obj.params, obj.visible
        self.shows = True


def frames_key(args):
    return (args.seed, args.width, args.height, args.dusty, args.clean, args.hard_dusty,
            args.hard_clean, args.specks, args.hairs, args.scratches)


def frame_path(args, name, k):
    return os.path.join(args.out, f"{'' if name == 'soft' else name}frame{k:03d}.f32")


def render_frame(args, name, k):
    """Frame k of a set ("soft" or "hard"): (clean, negative, objects, scan, clean scan)."""
    dusty = args.dusty if name == "soft" else args.hard_dusty
    seed = args.seed + (0 if name == "soft" else HARD_OFFSET) + k
    clean = k >= dusty
    counts = {"speck": 0, "hair": 0, "scratch": 0} if clean else {
        "speck": args.specks, "hair": args.hairs, "scratch": args.scratches}
    hard = synth.hard_generator(seed, 1.0) if name == "hard" else None
    _, _, _, negative, objects, scan, clean_scan = synth.render(synth.Rng(seed), args.height,
                                                                args.width, counts, hard=hard)
    return clean, negative, objects, scan, clean_scan


def set_shows(found, objects, path, negative, clean_scan, args):
    """Whether each object shows in the print the model pass sees: the mean change the dust makes
    over the object's core in the library's luminance (dust_eval --changes) reaches
    synth.VISIBLE, the bar synth's own print sets. On a negative, dust over dense film lands
    where the library's print is already paper white, and may not change it at all."""
    clean_path, manifest = path + ".clean", path + ".changes.txt"
    clean_scan.numpy().astype("float32").tofile(clean_path)
    with open(manifest, "w") as f:
        f.write(f"{path} {args.width} {args.height} {'negative' if negative else 'slide'} "
                f"{clean_path}\n")
    subprocess.run([args.runner, "--changes", manifest], check=True)
    change = numpy.fromfile(path + ".change", dtype=numpy.float32).reshape(args.height, args.width)
    for name in (clean_path, manifest, path + ".change"):
        os.remove(name)
    for f, obj in zip(found, objects):
        oh, ow = obj.core.shape
        ya, xa = max(0, obj.y0), max(0, obj.x0)
        yb, xb = min(args.height, obj.y0 + oh), min(args.width, obj.x0 + ow)
        core = obj.core[ya - obj.y0:yb - obj.y0, xa - obj.x0:xb - obj.x0].numpy()
        n = core.sum()
        f.shows = bool(n > 0 and (change[ya:yb, xa:xb] * core).sum() / n >= synth.VISIBLE)


def write_manifest(truth, args):
    """The runner's list of frames: path, width, height and film of each."""
    with open(os.path.join(args.out, "manifest.txt"), "w") as f:
        for frame in truth:
            film = "negative" if frame["negative"] else "slide"
            f.write(f"{frame['path']} {args.width} {args.height} {film}\n")


def make_frames(args):
    """The frames in args.out with their truth; frames made before with the same arguments are
    used again (truth.pkl), so several runners or models can be scored on one set. A set made
    before objects were judged on the library's print has its dusty frames made again for it."""
    cache = os.path.join(args.out, "truth.pkl")
    sets = [("soft", args.dusty, args.clean), ("hard", args.hard_dusty, args.hard_clean)]
    if os.path.exists(cache):
        with open(cache, "rb") as f:
            key, truth = pickle.load(f)
        if key == frames_key(args):
            # A copied set keeps its frames beside its own truth: the runner writes its finds
            # beside each frame, and must not write them into the folder it was copied from.
            for frame in truth:
                frame["path"] = os.path.join(args.out, os.path.basename(frame["path"]))
            write_manifest(truth, args)
            stale = [frame for frame in truth
                     if any(not hasattr(o, "shows") for o in frame["objects"])]
            for frame in stale:
                name = frame["set"]
                k = [f for f in truth if f["set"] == name].index(frame)
                _, negative, objects, scan, clean_scan = render_frame(args, name, k)
                if not numpy.array_equal(numpy.fromfile(frame["path"], dtype=numpy.float32),
                                         scan.numpy().astype("float32").ravel()):
                    raise RuntimeError(f"{frame['path']} is not the frame its seed makes")
                frame["objects"] = [Found(o) for o in objects]
                set_shows(frame["objects"], objects, frame["path"], negative, clean_scan, args)
            if stale:
                with open(cache, "wb") as f:
                    pickle.dump((key, truth), f)
            return truth
    truth = []
    for name, dusty, clean_count in sets:
        for k in range(dusty + clean_count):
            clean, negative, objects, scan, clean_scan = render_frame(args, name, k)
            path = frame_path(args, name, k)
            scan.numpy().astype("float32").tofile(path)
            found = [Found(o) for o in objects]
            if objects:
                set_shows(found, objects, path, negative, clean_scan, args)
            truth.append({"path": path, "clean": clean, "objects": found,
                          "negative": negative, "set": name})
    write_manifest(truth, args)
    with open(cache, "wb") as f:
        pickle.dump((frames_key(args), truth), f)
    return truth


def read_finds(path):
    finds = {"classic": [], "model": []}
    seconds = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "seconds":
                seconds = {parts[1]: float(parts[2]), parts[3]: float(parts[4])}
            else:
                finds[parts[0]].append(tuple(map(float, parts[1:5])))
    return finds, seconds


def line_samples(points, width, height):
    """Points every 2 pixels along a polyline, inside the frame less its border."""
    out = []
    for (ay, ax), (by, bx) in zip(points[:-1], points[1:]):
        n = max(1, int(math.hypot(by - ay, bx - ax) / 2))
        for i in range(n):
            y, x = ay + (by - ay) * i / n, ax + (bx - ax) * i / n
            if BORDER <= x < width - BORDER and BORDER <= y < height - BORDER:
                out.append((x, y))
    return out


def repairs(finds):
    """Finds grouped into repairs: each single spot alone, each chain together."""
    groups = {}
    singles = []
    for f in finds:
        if f[3] > 0:
            groups.setdefault(f[3], []).append(f)
        else:
            singles.append([f])
    return singles + list(groups.values())


def distance_to_polyline(points, x, y):
    """From (x, y) to the nearest point of a polyline of (y, x) points."""
    best = float("inf")
    for (ay, ax), (by, bx) in zip(points[:-1], points[1:]):
        dy, dx = by - ay, bx - ax
        ll = dy * dy + dx * dx
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((y - ay) * dy + (x - ax) * dx) / ll))
        best = min(best, math.hypot(y - ay - t * dy, x - ax - t * dx))
    return best


def distance_to_object(obj, x, y):
    p = obj.params
    if obj.kind == "speck":
        return max(0.0, math.hypot(x - p["cx"], y - p["cy"]) - p["diameter"] / 2)
    return max(0.0, distance_to_polyline(p["points"], x, y) - p["width"] / 2)


def counted_speck(obj, args):
    """Whether the speck recall counts this object: a speck that can be seen, 3 pixels across
    or more, its centre inside the frame less its border."""
    p = obj.params
    return (obj.kind == "speck" and obj.visible and obj.shows and p["diameter"] >= 3 and
            BORDER <= p["cx"] < args.width - BORDER and BORDER <= p["cy"] < args.height - BORDER)


def speck_found(params, finds):
    return any(math.hypot(x - params["cx"], y - params["cy"]) <= params["diameter"] / 2 + 3
               for x, y, _, _ in finds)


def false_repairs(frame, finds):
    """The repairs of a frame's finds that are false: every one on a clean frame, those that
    touch no dust on a dusty one."""
    return [repair for repair in repairs(finds) if frame["clean"] or not any(
        distance_to_object(o, x, y) <= r + 3 for o in frame["objects"] for x, y, r, _ in repair)]


def score(truth, args, methods=("classic", "model")):
    """Per method: recalls, false finds and seconds over the frames, and their megapixels."""
    rows = {}
    for method in methods:
        stats = {"speck": [0, 0], "hair": [0, 0], "scratch": [0, 0], "clean_false": 0,
                 "dusty_false": 0, "seconds": 0.0,
                 "mp_clean": sum(f["clean"] for f in truth) * args.width * args.height / 1e6,
                 "mp_dusty": sum(not f["clean"] for f in truth) * args.width * args.height / 1e6}
        for frame in truth:
            finds, seconds = read_finds(frame["path"] + ".finds")
            stats["seconds"] += seconds.get(method, 0.0)
            mine = finds[method]
            for obj in frame["objects"]:
                if not (obj.visible and obj.shows):
                    continue
                if obj.kind == "speck":
                    if not counted_speck(obj, args):
                        continue
                    hit = speck_found(obj.params, mine)
                else:
                    samples = line_samples(obj.params["points"], args.width, args.height)
                    if len(samples) < 5:
                        continue
                    half = obj.params["width"] / 2
                    covered = sum(1 for sx, sy in samples if any(
                        math.hypot(x - sx, y - sy) <= r + half + 1 for x, y, r, _ in mine))
                    hit = covered >= 0.5 * len(samples)
                stats[obj.kind][0] += hit
                stats[obj.kind][1] += 1
            stats["clean_false" if frame["clean"] else "dusty_false"] += len(
                false_repairs(frame, mine))
        rows[method] = stats
    return rows


def table(rows, args, label=""):
    lines = []
    for method, s in rows.items():
        def rate(k):
            found, total = s[k]
            return f"{found / max(total, 1):.3f} ({found}/{total})"
        def per_mp(count, mp):
            return f"{count / mp:.2f}" if mp > 0 else "-"
        lines.append(f"| {method}{label} | {rate('speck')} | {rate('hair')} | {rate('scratch')} | "
                     f"{per_mp(s['clean_false'], s['mp_clean'])} | "
                     f"{per_mp(s['dusty_false'], s['mp_dusty'])} | "
                     f"{s['seconds'] / max(s['mp_clean'] + s['mp_dusty'], 1e-9):.3f} |")
    return lines


def tables(truth, args, methods=("classic", "model")):
    """Rows for the soft frames, the hard-edged ones and both, each set only when it has frames."""
    lines = []
    for name, label in (("soft", ""), ("hard", " (hard-edged)"), (None, " (all)")):
        frames = [f for f in truth if name is None or f["set"] == name]
        if not frames or (name is None and len({f["set"] for f in truth}) < 2):
            continue
        lines += table(score(frames, args, methods), args, label)
    return lines


HEADER = ["| method | specks >= 3 px | hairs | scratches | false finds / MP (clean) | "
          "false finds / MP (dusty) | seconds / MP |", "|---|---|---|---|---|---|---|"]


def arguments(ap, runner=True):
    if runner:
        ap.add_argument("--runner", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--seed", type=int, default=EVAL_SEED,
                    help="the first frame's seed (the held-out set unless changed)")
    ap.add_argument("--width", type=int, default=1800)
    ap.add_argument("--height", type=int, default=1200)
    ap.add_argument("--dusty", type=int, default=40)
    ap.add_argument("--clean", type=int, default=20)
    ap.add_argument("--hard-dusty", type=int, default=12, help="dusty frames with hard edges")
    ap.add_argument("--hard-clean", type=int, default=12, help="clean frames with hard edges")
    ap.add_argument("--specks", type=int, default=16)
    ap.add_argument("--hairs", type=int, default=2)
    ap.add_argument("--scratches", type=int, default=1)
    ap.add_argument("--sensitivity", type=float, default=0.5)
    ap.add_argument("--threads", type=int, default=2)


def run(truth, model, args):
    """Runs the runner over the frames with one model (its finds land beside the frames)."""
    env = dict(os.environ, KV_DUSTMODEL=os.path.abspath(model))
    subprocess.run([args.runner, os.path.join(args.out, "manifest.txt"), str(args.sensitivity)],
                   env=env, check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--model", required=True)
    arguments(ap)
    args = ap.parse_args()
    torch.set_num_threads(args.threads)
    os.makedirs(args.out, exist_ok=True)

    t0 = time.time()
    truth = make_frames(args)
    t1 = time.time()
    run(truth, args.model, args)
    t2 = time.time()
    print(f"{args.dusty} dusty and {args.clean} clean frames, {args.hard_dusty} dusty and "
          f"{args.hard_clean} clean hard-edged frames, of {args.width} x {args.height}, "
          f"sensitivity {args.sensitivity} (frames made in {t1 - t0:.0f} s, finders ran {t2 - t1:.0f} s)")
    print("\n".join(HEADER + tables(truth, args)))


if __name__ == "__main__":
    main()
