#!/usr/bin/env bash
# How well the score ranks JPEG qualities as Butteraugli does: every
# photograph of DIR (bench/fetch_photos.sh fills one) shrunk by a divisor
# (default 3), written at qualities 10 to 95; for each photo the rank
# correlation (Spearman) between the file's score (`--verbose`) and minus
# Butteraugli's 3-norm (libjxl's butteraugli_main against the shrunk picture
# as lossless PNG), then the same over all photos' files together. Uses the
# CLI of build/ (or $VELMORAN_CLI).
# Usage: bash bench/run_score_butteraugli.sh DIR [DIVISOR]
set -euo pipefail
dir="${1:?usage: run_score_butteraugli.sh DIR [DIVISOR]}"
divisor="${2:-3}"
cli="${VELMORAN_CLI:-$(dirname "$0")/../build/cli/velmoran-cli}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
all=""
for photo in "$dir"/*.jpg; do
  "$cli" compress "$photo" "$out/original.png" --scale "$divisor" --format png
  rows=""
  for quality in 10 20 30 40 50 60 70 80 90 95; do
    score=$("$cli" --verbose compress "$photo" "$out/q.jpg" --scale "$divisor" --quality "$quality" 2>/dev/null |
            sed -n 's/.*score \([0-9.-]*\),.*/\1/p')
    norm=$(butteraugli_main "$out/original.png" "$out/q.jpg" | sed -n 's/^3-norm: *//p')
    rows+="$quality $score $norm"$'\n'
  done
  all+="$rows"
  python3 - "$(basename "$photo")" "$rows" <<'PY'
import sys
name, rows = sys.argv[1], [r.split() for r in sys.argv[2].strip().splitlines()]
def ranks(v):
    order = sorted(range(len(v)), key=lambda i: v[i])
    r = [0.0] * len(v)
    for k, i in enumerate(order): r[i] = k
    return r
a = ranks([float(r[1]) for r in rows]); b = ranks([-float(r[2]) for r in rows])
n = len(a)
rho = 1 - 6 * sum((x - y) ** 2 for x, y in zip(a, b)) / (n * (n * n - 1))
print(f"{name}: rank correlation {rho:.3f}; " + ", ".join(f"q{r[0]} {float(r[1]):.1f}/{float(r[2]):.2f}" for r in rows))
PY
done
python3 - "$all" <<'PY'
import sys
rows = [r.split() for r in sys.argv[1].strip().splitlines()]
def ranks(v):
    order = sorted(range(len(v)), key=lambda i: v[i])
    r = [0.0] * len(v)
    for k, i in enumerate(order): r[i] = k
    return r
a = ranks([float(r[1]) for r in rows]); b = ranks([-float(r[2]) for r in rows])
n = len(a)
print(f"all {n} files: rank correlation {1 - 6 * sum((x - y) ** 2 for x, y in zip(a, b)) / (n * (n * n - 1)):.3f}")
PY
