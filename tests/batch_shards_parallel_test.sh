#!/usr/bin/env bash
# A folder tree compressed as 3 shards at once by GNU parallel, as on three
# machines: the union of the shards' outputs is exactly the files of one
# run, byte for byte, and no source is done by two shards (their reports).
# Usage: batch_shards_parallel_test.sh VELMORAN_CLI
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# 60 small BMP pictures of different sizes and colours in a tree of folders.
python3 - "$work/src" <<'PY'
import os, struct, sys
root = sys.argv[1]
for i in range(60):
    folder = os.path.join(root, "y%d" % (i % 4), "m%d" % (i % 3))
    os.makedirs(folder, exist_ok=True)
    w, h = 17 + i % 13, 9 + i % 7
    row = bytes((x * 7 + i * 3) % 256 for x in range(w * 3)) + b"\0" * ((4 - w * 3 % 4) % 4)
    pixels = row * h
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(os.path.join(folder, "p%02d.bmp" % i), "wb") as f:
        f.write(header + info + pixels)
PY

options=(--recursive --size 16x12 --quality 60 --jobs 1)
mkdir "$work/one" "$work/shards"
"$cli" batch "$work/src" "$work/one" "${options[@]}" --quiet

parallel --will-cite -j 3 \
    "$cli" batch "$work/src" "$work/shards" "${options[@]}" --quiet --shard {}/3 --report "$work/report{}.jsonl" \
    ::: 0 1 2

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

diff -r "$work/one" "$work/shards" >/dev/null || fail "the shards' files differ from one run's: $(diff -rq "$work/one" "$work/shards")"
[ "$(find "$work/one" -type f | wc -l)" -eq 60 ] || fail "one run wrote $(find "$work/one" -type f | wc -l) files, not 60"
for i in 0 1 2; do
    [ -s "$work/report$i.jsonl" ] || fail "shard $i did nothing"
done
done_twice=$(cat "$work"/report*.jsonl | grep -o '"src":"[^"]*"' | sort | uniq -d)
[ -z "$done_twice" ] || fail "done by two shards: $done_twice"
[ "$(cat "$work"/report*.jsonl | grep -c '"status":"written"')" -eq 60 ] || fail "the shards did not write 60 files"

[ "$failures" -eq 0 ] && echo "3 shards under GNU parallel give one run's files"
exit $((failures > 0))
