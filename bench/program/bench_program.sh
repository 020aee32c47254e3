#!/usr/bin/env bash
# The real program measured from outside, each figure beside its twin in the same run:
#   - frames a second of the GamePlay scene in a 1280x720 window (software GL), in turns with the
#     bare instanced draw of 2,000 cubes (bench_render) on the same X server;
#   - the delay from the window opening to its first frame (the UI fonts' bake included);
#   - peak resident memory in the window (beside the bare draw's) and headless;
#   - the headless level simulation with the scripted player moving: game seconds per wall second.
# Medians of ROUNDS rounds. Needs a display (scripts/bench.sh starts Xvfb) and /usr/bin/time.
#
#   bench/program/bench_program.sh BUILD_DIR [ROUNDS]
#
# Writes only into a temporary directory, removed at the end.
set -euo pipefail
build=${1:?usage: bench_program.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
game=$build/app/metrobrawl
bare=$build/bench/render/bench_render
for b in "$game" "$bare"; do [ -x "$b" ] || { echo "bench_program: $b is not built" >&2; exit 1; }; done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }
# Runs a command under /usr/bin/time; its output goes to $tmp/out, its peak (KiB) and wall (s) to $tmp/time.
timed() { /usr/bin/time -f '%M %e' -o "$tmp/time" "$@" > "$tmp/out" 2>&1 || true; }

: > "$tmp/fps"; : > "$tmp/bare"; : > "$tmp/first"; : > "$tmp/peak"; : > "$tmp/barepeak"
: > "$tmp/hpeak"; : > "$tmp/speed"
for _ in $(seq "$rounds"); do
  timed "$game" --scene GamePlay --frames 600 --data-dir "$tmp/data" --log-level info
  grep -o '[0-9.]* frames a second' "$tmp/out" | cut -d' ' -f1 >> "$tmp/fps"
  grep -o 'first frame [0-9]* ms' "$tmp/out" | cut -d' ' -f3 >> "$tmp/first"
  tail -1 "$tmp/time" | cut -d' ' -f1 >> "$tmp/peak"

  timed "$bare" --benchmark_filter=BM_BareInstancedCubes --benchmark_repetitions=1 --benchmark_min_time=2
  grep -o 'fps=[0-9.]*' "$tmp/out" | cut -d= -f2 >> "$tmp/bare"
  tail -1 "$tmp/time" | cut -d' ' -f1 >> "$tmp/barepeak"

  timed "$game" --headless --autoplay --level 1 --frames 6000 --data-dir "$tmp/data" --log-level info
  seconds=$(grep -o '[0-9.]* s of game time' "$tmp/out" | cut -d' ' -f1)
  read -r hpeak wall < <(tail -1 "$tmp/time")
  echo "$hpeak" >> "$tmp/hpeak"
  awk -v g="${seconds:-0}" -v w="$wall" 'BEGIN { if (w > 0) print g / w }' >> "$tmp/speed"
done

fps=$(median < "$tmp/fps"); barefps=$(median < "$tmp/bare")
echo "metrobrawl, GamePlay scene, 1280x720 window, software GL; medians of $rounds rounds taken in turns"
printf '  window frame rate          %8s fps   bare instanced draw of 2,000 cubes %s fps (ratio %s)\n' \
  "$fps" "$barefps" "$(awk -v a="$fps" -v b="$barefps" 'BEGIN { if (b > 0) printf "%.2f", a / b }')"
printf '  first frame in the window  %8s ms after the window opened (fonts baked)\n' "$(median < "$tmp/first")"
printf '  peak resident, window      %8s MiB   bare draw %s MiB\n' \
  "$(median < "$tmp/peak" | awk '{ printf "%.0f", $1 / 1024 }')" "$(median < "$tmp/barepeak" | awk '{ printf "%.0f", $1 / 1024 }')"
printf '  peak resident, headless    %8s MiB\n' "$(median < "$tmp/hpeak" | awk '{ printf "%.0f", $1 / 1024 }')"
printf '  headless level 1, autoplay %8s x real time (6,000 frames at 60 Hz)\n' "$(median < "$tmp/speed" | awk '{ printf "%.0f", $1 }')"
