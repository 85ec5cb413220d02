#!/usr/bin/env bash
# Batches at scale: COUNT small pictures (default 100,000; 64 x 48 to
# 160 x 120 JPEG, a few KB each) as one flat folder and as a tree of
# folders, each to 48 x 36 at quality 75 by `velmoran-cli batch` (one worker
# per core), measuring with /usr/bin/time -v:
#   1. flat folder                                  wall, files/s, peak memory
#   2. --recursive --report over the tree           the same; throughput against 1
#   3. --recursive --skip-existing over the finished tree: wall against 2
#   4. kill -9 at random moments, 10 times, each time resumed with
#      --skip-existing, then run to its end: every output the bytes of 2
#   5. 3 shards at once (--shard I/3, one worker each) against one run with
#      3 workers: wall of each, and the same bytes
# Usage: bash bench/run_batch_scale.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-100000}"
build="${VELMORAN_BENCH_BUILD:-build-bench}"

bash scripts/install-deps.sh time parallel python3
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target velmoran-cli -j 2
cli="$(pwd)/$build/cli/velmoran-cli"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# 16 different small JPEG files, then COUNT copies of them: the flat folder,
# and the same files as a tree of 100 folders in 10 groups.
python3 - "$work/templates" <<'PY'
import os, struct, sys
root = sys.argv[1]
os.makedirs(root)
for i in range(16):
    w, h = 64 + 6 * i, 48 + 4 * i
    row = bytes(((x // 3) * (i + 3) + (x % 3) * 80) % 256 for x in range(w * 3)) + b"\0" * ((4 - w * 3 % 4) % 4)
    rows = b"".join(bytes((b + y * 5) % 256 for b in row) for y in range(h))
    header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    open(os.path.join(root, "t%02d.bmp" % i), "wb").write(header + info + rows)
PY
for i in $(seq -w 0 15); do
  "$cli" compress "$work/templates/t$i.bmp" "$work/templates/t$i.jpg" --scale 1 --quality 90
done
mkdir -p "$work/flat"
python3 - "$work" "$count" <<'PY'
import os, shutil, sys
work, count = sys.argv[1], int(sys.argv[2])
templates = [open(os.path.join(work, "templates", "t%02d.jpg" % i), "rb").read() for i in range(16)]
for n in range(count):
    data = templates[n % 16]
    open(os.path.join(work, "flat", "p%06d.jpg" % n), "wb").write(data)
    folder = os.path.join(work, "tree", "g%d" % (n % 10), "f%02d" % (n // 10 % 100))
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, "p%06d.jpg" % n), "wb").write(data)
PY
echo "== $count pictures ($(du -sh "$work/flat" | cut -f1) flat), to 48 x 36 at quality 75, $(nproc) cores"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

options=(--size 48x36 --quality 75 --quiet)
# Runs a command under /usr/bin/time -v: "wall_seconds peak_kb".
timed() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || true
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /Maximum resident set size/ { m = $2 }
    END { printf "%.2f %d\n", w, m }' "$work/time.txt"
}
rate() { awk -v n="$count" -v w="$1" 'BEGIN { printf "%.1f", n / w }'; }

mkdir "$work/out-flat" "$work/out-tree"
read -r flat_wall flat_kb < <(timed "$cli" batch "$work/flat" "$work/out-flat" "${options[@]}")
echo "flat folder:                    ${flat_wall} s, $(rate "$flat_wall") files/s, peak $((flat_kb / 1024)) MB"
read -r tree_wall tree_kb < <(timed "$cli" batch --recursive --report "$work/report.jsonl" \
                               "$work/tree" "$work/out-tree" "${options[@]}")
echo "tree, --recursive --report:     ${tree_wall} s, $(rate "$tree_wall") files/s, peak $((tree_kb / 1024)) MB"
echo "   throughput against flat:     $(awk -v a="$flat_wall" -v b="$tree_wall" 'BEGIN { printf "%.3f", a / b }') (target >= 0.9); peak memory target < 64 MB"
[ "$(wc -l <"$work/report.jsonl")" -eq "$count" ] || echo "   report has $(wc -l <"$work/report.jsonl") lines, not $count"

read -r skip_wall skip_kb < <(timed "$cli" batch --recursive --skip-existing "$work/tree" "$work/out-tree" "${options[@]}")
echo "--skip-existing over the tree:  ${skip_wall} s = $(awk -v a="$skip_wall" -v b="$tree_wall" 'BEGIN { printf "%.1f", 100 * a / b }') % of the first run (target < 5 %)"

# Killed at random moments and resumed.
mkdir "$work/out-killed"
for k in $(seq 10); do
  "$cli" batch --recursive --skip-existing "$work/tree" "$work/out-killed" "${options[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v s="$RANDOM" -v w="$tree_wall" 'BEGIN { srand(s); printf "%.2f", rand() * w / 10 + 0.05 }')"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
left=$(find "$work/out-killed" -name '.vm*.part' | wc -l)
"$cli" batch --recursive --skip-existing "$work/tree" "$work/out-killed" "${options[@]}"
find "$work/out-killed" -name '.vm*.part' -delete  # a kill -9 leaves its temporary behind
if diff -r "$work/out-tree" "$work/out-killed" >/dev/null; then
  echo "killed 10 times and resumed:    every output identical to the uninterrupted run ($left temporaries left by kill -9)"
else
  echo "killed 10 times and resumed:    OUTPUTS DIFFER"; diff -rq "$work/out-tree" "$work/out-killed" | head
fi

# 3 shards at once against one run with as many workers.
mkdir "$work/out-one" "$work/out-shards"
read -r one_wall _ < <(timed "$cli" batch --recursive --jobs 3 "$work/tree" "$work/out-one" "${options[@]}")
start=$(date +%s.%N)
parallel --will-cite -j 3 "$cli" batch --recursive --jobs 1 --shard {}/3 "$work/tree" "$work/out-shards" \
  "${options[@]}" ::: 0 1 2
shards_wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
same=$(diff -r "$work/out-one" "$work/out-shards" >/dev/null && echo "the same bytes" || echo "DIFFERENT bytes")
echo "3 shards in parallel:           ${shards_wall} s against ${one_wall} s for one run with 3 workers; $same"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
