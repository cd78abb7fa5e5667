#!/usr/bin/env python3
"""Writes a content root that holds K times the sample match, for measuring how the app grows with content.

    tools/scale_content.py --scale K --out DIR [--source ROOT] [--match ID] [--max-records N]

From the content root ROOT (the repository's data/content unless --source says otherwise), the match ID (m0
unless --match says otherwise) gets K times its path points (the same path, resampled), hotspots, players and
distance labels; every other file is copied as it is. Hotspots and players are one asset each, and the program
takes at most N assets carrying one match (its records per key, 1000 unless --max-records says otherwise):
where K times them would be more, they are cut in the same proportion to what fits, so the root is one that
`pitchwalk content validate`, publish and the loaders all accept. The line printed at the end gives the
counts written. The pictures and narration clips are shared: the k-th
new hotspot shows and plays the (k mod n)-th original one, the k-th new player wears the (k mod n)-th
original portrait. Hotspots and labels stand beside evenly spread path points, players on a grid across the
field. The catalog lists every file with its size and SHA-256, as the sample's does.

Only the Python standard library is used; the output depends on nothing but the input and K.
"""

import argparse
import hashlib
import json
import math
import shutil
import sys
from pathlib import Path

FIELD_HALF_X = 3.4
FIELD_HALF_Z = 5.25


def r3(v):
    return round(v, 3)


def resample(points, count):
    """`count` points evenly spaced along the polyline through `points` (first and last kept)."""
    cum = [0.0]
    for a, b in zip(points, points[1:]):
        cum.append(cum[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
    total, out, j = cum[-1], [], 0
    for k in range(count):
        target = total * k / (count - 1)
        while j < len(points) - 2 and cum[j + 1] < target:
            j += 1
        seg = cum[j + 1] - cum[j]
        t = 0.0 if seg == 0 else (target - cum[j]) / seg
        out.append((r3(points[j][0] + (points[j + 1][0] - points[j][0]) * t),
                    r3(points[j][1] + (points[j + 1][1] - points[j][1]) * t)))
    return out


def normal(path, i):
    a, b = path[max(0, i - 1)], path[min(len(path) - 1, i + 1)]
    dx, dz = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dz) or 1.0
    return -dz / length, dx / length


def heading(src, dst):
    dx, dz_field = dst[0] - src[0], -(dst[1] - src[1])
    return int(round((360.0 - math.degrees(math.atan2(dx, dz_field))) % 360.0)) % 360


def spread(count, length):
    """`count` path indices spread evenly over a path of `length` points, away from both ends."""
    return [min(length - 2, max(1, round((k + 1) * (length - 1) / (count + 1)))) for k in range(count)]


def dump(obj):
    return (json.dumps(obj, ensure_ascii=False, indent=1) + "\n").encode("utf-8")


def fitted(counts, room):
    """`counts` times one factor (at most 1) so that their sum is at most `room`, each at least 1."""
    total = sum(counts)
    if total <= room:
        return counts
    if room < len(counts):
        raise SystemExit(f"error: only {room} assets fit beside the match's others, fewer than one of each kind")
    factor = room / total
    return [max(1, math.floor(c * factor)) for c in counts]


def scale(source, out, match, k, max_records):
    catalog = json.loads((source / "catalog.json").read_text(encoding="utf-8"))
    assets = catalog["assets"]
    mine = [a for a in assets if match in a["labels"]]
    if not mine:
        raise SystemExit(f"error: {source / 'catalog.json'}: no assets labelled {match!r}")

    def record(a):
        return json.loads((source / a["file"]).read_text(encoding="utf-8"))

    arrows_asset = next(a for a in mine if a["type"] == "ArrowsData")
    distances_asset = next(a for a in mine if a["type"] == "DistancesData")
    hotspots = [a for a in mine if a["type"] == "HotspotData"]
    players = [a for a in mine if a["type"] == "PlayerData"]

    if out.exists():
        shutil.rmtree(out)
    shutil.copytree(source, out)
    written = {}

    def put(rel, data):
        written[rel] = data
        (out / rel).parent.mkdir(parents=True, exist_ok=True)
        (out / rel).write_bytes(data)

    arrows = record(arrows_asset)["arrowDatas"]
    y = arrows[0].get("y", 0.05)
    path = resample([(a["x"], a["z"]) for a in arrows], len(arrows) * k)
    put(arrows_asset["file"], dump({"arrowDatas": [{"x": x, "y": y, "z": z} for x, z in path]}))

    labels = record(distances_asset)["distanceDatas"]
    new_labels = []
    for n, i in enumerate(spread(len(labels) * k, len(path))):
        nx, nz = normal(path, i)
        side = 1 if n % 2 else -1
        spot = (r3(path[i][0] + side * 0.3 * nx), r3(path[i][1] + side * 0.3 * nz))
        new_labels.append({"distance": labels[n % len(labels)]["distance"], "x": spot[0], "y": 0, "z": spot[1],
                           "yRotation": heading(path[i], path[i + 1])})
    put(distances_asset["file"], dump({"distanceDatas": new_labels}))

    kept = [a for a in assets if a not in hotspots and a not in players]
    others = sum(1 for a in kept if match in a["labels"])
    hotspot_count, count = fitted([len(hotspots) * k, len(players) * k], max_records - others)
    base = hotspots[0]["file"].rsplit("/", 1)[0]
    new_assets = []
    for n, i in enumerate(spread(hotspot_count, len(path)), start=1):
        original = hotspots[(n - 1) % len(hotspots)]
        r = record(original)
        nx, nz = normal(path, i)
        side = 1 if n % 2 else -1
        marker = (r3(path[i][0] + side * 0.4 * nx), r3(path[i][1] + side * 0.4 * nz))
        trigger = (r3(path[i][0] + side * 0.05 * nx), r3(path[i][1] + side * 0.05 * nz))
        r.update({"x": marker[0], "z": marker[1], "xTrigger": trigger[0], "zTrigger": trigger[1],
                  "yRotation": heading(marker, trigger)})
        rel = f"{base}/scaled-hotspot-{n}.json"
        put(rel, dump(r))
        new_assets.append({**original, "key": f"{match}/hotspot/{n}", "file": rel})
    columns = max(1, math.ceil(math.sqrt(count * FIELD_HALF_X / FIELD_HALF_Z)))
    rows = math.ceil(count / columns)
    for n in range(1, count + 1):
        original = players[(n - 1) % len(players)]
        r = record(original)
        c, row = (n - 1) % columns, (n - 1) // columns
        r["x"] = r3(-FIELD_HALF_X * 0.9 + 1.8 * FIELD_HALF_X * (c + 0.5) / columns)
        r["z"] = r3(-FIELD_HALF_Z * 0.9 + 1.8 * FIELD_HALF_Z * (row + 0.5) / rows)
        rel = f"{base}/scaled-player-{n}.json"
        put(rel, dump(r))
        new_assets.append({**original, "key": f"{match}/player/{n}", "file": rel})
    for a in hotspots + players:
        (out / a["file"]).unlink()
    at = next(i for i, a in enumerate(kept) if match in a["labels"])
    assets = kept[:at] + new_assets + kept[at:]

    listed = {f["path"] for f in catalog["files"]} - {a["file"] for a in hotspots + players}
    listed |= set(written)
    files = []
    for rel in sorted(listed):
        data = (out / rel).read_bytes()
        files.append({"path": rel, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()})
    catalog = {**catalog, "files": files, "assets": assets}
    (out / "catalog.json").write_bytes(dump(catalog))
    return len(path), hotspot_count, count, len(new_labels)


def main(argv=None):
    default_source = Path(__file__).resolve().parent.parent / "data" / "content"
    parser = argparse.ArgumentParser(description="Write a content root with K times a match's content.")
    parser.add_argument("--scale", type=int, required=True, metavar="K", help="how many times the match's content")
    parser.add_argument("--out", type=Path, required=True, metavar="DIR", help="content root to write (replaced)")
    parser.add_argument("--source", type=Path, default=default_source, help=f"content root to read (default {default_source})")
    parser.add_argument("--match", default="m0", help="the match to scale (default m0)")
    parser.add_argument("--max-records", type=int, default=1000, metavar="N",
                        help="assets one match may carry, as the program's records per key (default 1000)")
    args = parser.parse_args(argv)
    if args.scale < 1:
        parser.error("--scale must be 1 or more")
    if args.max_records < 1:
        parser.error("--max-records must be 1 or more")
    if args.out.resolve() == args.source.resolve():
        parser.error("--out must not be the source root")
    points, hotspots, players, labels = scale(args.source, args.out, args.match, args.scale, args.max_records)
    print(f"{args.out}: {args.match} with {points} path points, {hotspots} hotspots, {players} players, "
          f"{labels} distance labels")
    return 0


if __name__ == "__main__":
    sys.exit(main())
