#!/usr/bin/env bash
# How many encodes `velmoran-cli compress --score S` needs: every photograph of
# DIR (bench/fetch_photos.sh fills one) at divisors 1, 2 and 4, for scores 70,
# 80 and 90 (or the scores in $SCORES); prints each search and the mean number
# of encodes per score.
# Uses the CLI of build/ (or $VELMORAN_CLI).
# Usage: bash bench/run_score_search.sh DIR
set -euo pipefail
dir="${1:?usage: run_score_search.sh DIR}"
cli="${VELMORAN_CLI:-$(dirname "$0")/../build/cli/velmoran-cli}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for score in ${SCORES:-70 80 90}; do
  total=0
  count=0
  for photo in "$dir"/*.jpg; do
    for divisor in 1 2 4; do
      line=$("$cli" --verbose compress "$photo" "$out/x.jpg" --scale "$divisor" --score "$score" || true)
      encodes=$(sed -n 's/.*(\([0-9]*\) encodes).*/\1/p' <<<"$line")
      [ -n "$encodes" ] || continue
      echo "score $score divisor $divisor $(basename "$photo"): ${line#*: }"
      total=$((total + encodes))
      count=$((count + 1))
    done
  done
  echo "== --score $score: $count searches, $(awk -v t="$total" -v c="$count" 'BEGIN { printf "%.2f", t / c }') encodes on average"
done
