#!/usr/bin/env bash
# Batches at scale: COUNT small pictures (default 100,000; 64 x 48 to
# 154 x 108 JPEG, 16 different ones repeated, a few KB each) as one flat
# folder and as a tree of 10 x 100 folders (hard links to the same files),
# each to 48 x 36 at quality 75 by `velmoran-cli batch` (one worker per
# core), measured with /usr/bin/time -v:
#   flat    the flat folder: wall, files/s, peak memory
#   tree    --recursive --report over the tree: the same, throughput against flat
#   skip    --recursive --skip-existing over the finished tree: wall against tree
#   kill    kill -9 at random moments, 10 times, each time started again with
#           --skip-existing, then run to its end: every output the bytes of tree
#   shards  3 shards at once (--shard I/3 --jobs 1, GNU parallel) against one
#           run with --jobs 3: wall of each, and the same bytes
# The pictures are made once under VELMORAN_BENCH_DATA (default
# ~/velmoran-benchdata) and kept for later runs; the outputs are removed.
# STAGES picks stages (default all; kill needs tree, skip needs tree).
# VELMORAN_BENCH_CLI names a velmoran-cli already built instead of building one.
# Usage: [STAGES="flat tree skip"] bash bench/run_batch_scale.sh [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-100000}"
stages=" ${STAGES:-flat tree skip kill shards} "
build="${VELMORAN_BENCH_BUILD:-build-bench}"
data="${VELMORAN_BENCH_DATA:-$HOME/velmoran-benchdata}/batch-scale-$count"

bash scripts/install-deps.sh time parallel python3
cli="${VELMORAN_BENCH_CLI:-}"
if [ -z "$cli" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velmoran-cli -j 2
  cli="$(pwd)/$build/cli/velmoran-cli"
fi
export QT_QPA_PLATFORM=offscreen

# The pictures: 16 different small JPEG files written with Python's standard
# library as BMP and compressed once, then COUNT copies as the flat folder
# and the same files hard-linked as the tree.
if [ ! -e "$data/.complete" ]; then
  rm -rf "$data"
  mkdir -p "$data/templates"
  python3 - "$data/templates" <<'PY'
import os, struct, sys
root = sys.argv[1]
for i in range(16):
    w, h = 64 + 6 * i, 48 + 4 * i
    row = bytes(((x // 3) * (i + 3) + (x % 3) * 80) % 256 for x in range(w * 3)) + b"\0" * ((4 - w * 3 % 4) % 4)
    rows = b"".join(bytes((b + y * 5) % 256 for b in row) for y in range(h))
    header = b"BM" + struct.pack("<IHHI", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    open(os.path.join(root, "t%02d.bmp" % i), "wb").write(header + info + rows)
PY
  for i in $(seq -w 0 15); do
    "$cli" compress "$data/templates/t$i.bmp" "$data/templates/t$i.jpg" --scale 1 --quality 90
  done
  python3 - "$data" "$count" <<'PY'
import os, sys
data, count = sys.argv[1], int(sys.argv[2])
templates = [open(os.path.join(data, "templates", "t%02d.jpg" % i), "rb").read() for i in range(16)]
os.makedirs(os.path.join(data, "flat"))
for n in range(count):
    flat = os.path.join(data, "flat", "p%06d.jpg" % n)
    open(flat, "wb").write(templates[n % 16])
    folder = os.path.join(data, "tree", "g%d" % (n % 10), "f%02d" % (n // 10 % 100))
    os.makedirs(folder, exist_ok=True)
    os.link(flat, os.path.join(folder, "p%06d.jpg" % n))
PY
  touch "$data/.complete"
fi

work="$(mktemp -d "$data/run.XXXXXX")"
trap 'rm -rf "$work"' EXIT
echo "== $count pictures ($(du -sh "$data/flat" | cut -f1) flat), to 48 x 36 at quality 75, $(nproc) cores"
echo "   $("$cli" --version 2>/dev/null || true), $(uname -r)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

options=(--size 48x36 --quality 75 --quiet)
# Runs a command under /usr/bin/time -v: "wall_seconds peak_kb cpu_seconds"
# (cpu: user + system, which other work on a shared machine disturbs less).
timed() {
  /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || true
  awk -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    /User time|System time/ { c += $2 }
    /Maximum resident set size/ { m = $2 }
    END { printf "%.2f %d %.2f\n", w, m, c }' "$work/time.txt"
}
rate() { awk -v n="$count" -v w="$1" 'BEGIN { printf "%.1f", n / w }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
load() { echo "(load $(cut -d' ' -f1 /proc/loadavg))"; }
# The previous stage's files written out to the disk first, so that their
# writing back does not weigh on the next stage's time.
settle() { sync; }
# Every output of folder $1 the bytes of folder $2's; a kill -9's temporaries left out.
same_bytes() { diff -r -x '.vm*.part' "$1" "$2" >/dev/null && echo "the same bytes" || echo "DIFFERENT bytes"; }

if [[ $stages == *" flat "* ]]; then
  settle
  mkdir "$work/out-flat"
  read -r flat_wall flat_kb flat_cpu < <(timed "$cli" batch "$data/flat" "$work/out-flat" "${options[@]}")
  echo "flat folder:                    ${flat_wall} s, $(rate "$flat_wall") files/s, cpu ${flat_cpu} s, peak $((flat_kb / 1024)) MB $(load)"
  rm -rf "$work/out-flat"
fi

if [[ $stages == *" tree "* ]]; then
  settle
  mkdir "$work/out-tree"
  read -r tree_wall tree_kb tree_cpu < <(timed "$cli" batch --recursive --report "$work/report.jsonl" \
                                          "$data/tree" "$work/out-tree" "${options[@]}")
  echo "tree, --recursive --report:     ${tree_wall} s, $(rate "$tree_wall") files/s, cpu ${tree_cpu} s, peak $((tree_kb / 1024)) MB $(load)"
  [ -n "${flat_wall:-}" ] &&
    echo "   throughput against flat:     $(ratio "$flat_wall" "$tree_wall") by wall time, $(ratio "$flat_cpu" "$tree_cpu")" \
         "by cpu time (target >= 0.9); peak memory target < 64 MB"
  lines=$(wc -l <"$work/report.jsonl")
  echo "   report: $lines lines, $(grep -c '"status":"written"' "$work/report.jsonl") written"
fi

if [[ $stages == *" skip "* ]]; then
  settle
  read -r skip_wall _ skip_cpu < <(timed "$cli" batch --recursive --skip-existing "$data/tree" "$work/out-tree" \
                                    "${options[@]}")
  echo "--skip-existing over the tree:  ${skip_wall} s = $(awk -v a="$skip_wall" -v b="$tree_wall" \
       'BEGIN { printf "%.1f", 100 * a / b }') % of the first run's wall time, cpu ${skip_cpu} s =" \
       "$(awk -v a="$skip_cpu" -v b="$tree_cpu" 'BEGIN { printf "%.1f", 100 * a / b }') % (target < 5 %) $(load)"
fi

if [[ $stages == *" kill "* ]]; then
  mkdir "$work/out-killed"
  for k in $(seq 10); do
    "$cli" batch --recursive --skip-existing "$data/tree" "$work/out-killed" "${options[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep "$(awk -v s="$RANDOM" -v w="$tree_wall" 'BEGIN { srand(s); printf "%.2f", rand() * w / 10 + 0.05 }')"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "   kill $k: $(find "$work/out-killed" -name '*.jpg' | wc -l) outputs so far"
  done
  left=$(find "$work/out-killed" -name '.vm*.part' | wc -l)
  "$cli" batch --recursive --skip-existing "$data/tree" "$work/out-killed" "${options[@]}"
  echo "killed 10 times and resumed:    $(same_bytes "$work/out-tree" "$work/out-killed") as the uninterrupted run" \
       "($left temporaries left by kill -9, hidden .vm*.part files)"
  rm -rf "$work/out-killed"
fi

if [[ $stages == *" shards "* ]]; then
  settle
  mkdir "$work/out-one" "$work/out-shards"
  read -r one_wall _ _ < <(timed "$cli" batch --recursive --jobs 3 "$data/tree" "$work/out-one" "${options[@]}")
  echo "one run, --jobs 3:              ${one_wall} s $(load)"
  settle  # the one run's files written out first, as before it
  start=$(date +%s.%N)
  parallel --will-cite -j 3 "$cli" batch --recursive --jobs 1 --shard {}/3 "$data/tree" "$work/out-shards" \
    "${options[@]}" ::: 0 1 2
  shards_wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }')
  echo "3 shards in parallel, --jobs 1: ${shards_wall} s = $(ratio "$shards_wall" "$one_wall") x one run;" \
       "$(same_bytes "$work/out-one" "$work/out-shards") $(load)"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
