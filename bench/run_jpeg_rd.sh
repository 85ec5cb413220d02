#!/usr/bin/env bash
# Bytes needed for the same look: the main window's JPEG encoder (today's fast
# one and the default with trellis quantisation) against `cjpeg -optimize`
# (and -progressive), on every photograph of DIR (bench/fetch_photos.sh fills
# one) fitted within 1280 x 1280 (about 1 MP), cjpeg at qualities 30, 50, 70,
# 85, 95 and ours at 20, 30, 40, 50, 60, 70, 80, 85, 90, 95 (so that every
# score cjpeg reaches falls between two of ours, and the interpolation is
# short). For each photo and encoder: the bytes the encoder needs to reach the
# score cjpeg reaches at each of its qualities (log bytes interpolated between
# the encoder's own qualities; a score outside our range is left out and
# counted), their geometric mean over cjpeg's qualities as a ratio to cjpeg's
# bytes; once for SSIMULACRA 2 (ours) and once for
# Butteraugli's 3-norm (libjxl's butteraugli_main); then the median and the
# largest ratio over the photos. Also the median encode time of each encoder.
# The reference files are made in-process with libjpeg's cjpeg settings and
# checked against the real cjpeg (their sizes must agree).
# Builds jpeg_rd_bench in build-bench/ (or $VELMORAN_BENCH_BUILD; Release).
# Usage: bash bench/run_jpeg_rd.sh DIR [ENCODERS] [QUALITIES] [OUR_QUALITIES]
#   ENCODERS default: cjpeg,trellis,cjpeg-prog,trellis-prog (also: fast, fast-prog)
set -euo pipefail
dir="$(cd "${1:?usage: run_jpeg_rd.sh DIR [ENCODERS] [QUALITIES] [OUR_QUALITIES]}" && pwd)"
encoders="${2:-cjpeg,trellis,cjpeg-prog,trellis-prog}"
qualities="${3:-30,50,70,85,95}"
our_qualities="${4:-20,30,40,50,60,70,80,85,90,95}"
cd "$(dirname "$0")/.."
build="${VELMORAN_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORAN_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target jpeg_rd_bench >/dev/null
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/jpeg_rd_bench" "$dir" "$out" "$encoders" "$qualities" "$our_qualities" >"$out/table.txt"

# Butteraugli's 3-norm of every file against its fitted picture (two at a
# time), as a 7th column; the reference files' sizes against the real cjpeg.
python3 - "$out" <<'PY'
import subprocess, sys, concurrent.futures as cf
out = sys.argv[1]
rows = [l.split() for l in open(f"{out}/table.txt") if len(l.split()) == 6]
def norm(r):
    text = subprocess.run(["butteraugli_main", f"{out}/{r[0]}.png", f"{out}/{r[0]}.{r[1]}.{r[2]}.jpg"],
                          capture_output=True, text=True).stdout
    return next(l.split()[1] for l in text.splitlines() if l.startswith("3-norm:"))
with cf.ThreadPoolExecutor(2) as pool:
    norms = list(pool.map(norm, rows))
with open(f"{out}/measured.txt", "w") as f:
    for r, n in zip(rows, norms): f.write(" ".join(r + [n]) + "\n")
flags = {"cjpeg": ["-optimize"], "cjpeg-prog": ["-optimize", "-progressive"]}
mismatches = sum(len(subprocess.run(["cjpeg", *flags[r[1]], "-quality", r[2], f"{out}/{r[0]}.bmp"],
                                    capture_output=True).stdout) != int(r[3]) for r in rows if r[1] in flags)
print(f"reference files whose size differs from the real cjpeg's: {mismatches}")
PY
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$out/measured.txt" <<'PY'
import sys, math, statistics, collections
rows = [l.split() for l in open(sys.argv[1]) if len(l.split()) == 7]
def table(column, sign):
    data = collections.defaultdict(lambda: collections.defaultdict(list))
    for r in rows:
        data[r[1]][r[0]].append((sign * float(r[column]), math.log(int(r[3]))))
    return data
def at(points, s):
    pts = sorted(points)
    for (s0, b0), (s1, b1) in zip(pts, pts[1:]):
        if s0 <= s <= s1 and s1 > s0:
            return b0 + (b1 - b0) * (s - s0) / (s1 - s0)
    return None
def ratios(data, enc, ref):
    out, outside, total = {}, 0, 0
    for photo, pts in data[enc].items():
        logs = [at(pts, s) - b for s, b in data[ref].get(photo, []) if at(pts, s) is not None]
        total += len(data[ref].get(photo, []))
        outside += len(data[ref].get(photo, [])) - len(logs)
        if logs: out[photo] = math.exp(sum(logs) / len(logs))
    return out, outside, total
encoders = sorted({r[1] for r in rows})
for metric, column, sign in (("SSIMULACRA 2", 4, 1.0), ("Butteraugli 3-norm", 6, -1.0)):
    data = table(column, sign)
    for enc in encoders:
        ref = "cjpeg-prog" if enc.endswith("-prog") else "cjpeg"
        if enc == ref or ref not in data: continue
        r, outside, total = ratios(data, enc, ref)
        if not r: continue
        v = list(r.values())
        print(f"{metric:18} {enc:13} vs {ref:10}: median {statistics.median(v):.4f}  max {max(v):.3f}  min {min(v):.3f}  ({len(v)} photos; {outside} of {total} scores outside ours left out)")
        print("    " + " ".join(f"{p}:{x:.4f}" for p, x in sorted(r.items())))
for enc in encoders:
    print(f"encode time {enc:13}: median {statistics.median(float(r[5]) for r in rows if r[1] == enc):.1f} ms")
PY
