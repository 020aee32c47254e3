#!/usr/bin/env bash
# The real program measured from outside, each figure beside its twin in the same run:
#   - frames a second of the GamePlay scene in a 1280x720 window (software GL), in turns with the
#     bare instanced draw of 2,000 cubes (bench_render) on the same X server;
#   - the delay from the window opening to its first frame (the UI fonts' bake included);
#   - peak resident memory in the window (beside the bare draw's) and headless;
#   - the headless level simulation with the scripted player moving: game seconds per wall second,
#     once over the whole run (start-up, front end and loading screens included) and once steady,
#     only while a level plays after it has loaded: a longer run's own log lines, "level N at T s"
#     (game time since the level came up) with their wall-clock stamps, from the first such line of
#     each level to its last before the level is won or failed, summed over the levels played.
# Medians of ROUNDS rounds. Needs a display (scripts/bench.sh starts Xvfb) and /usr/bin/time.
#
#   bench/program/bench_program.sh BUILD_DIR [ROUNDS]
#
# Writes only into a temporary directory, removed at the end (the program's log file included).
set -euo pipefail
build=${1:?usage: bench_program.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
game=$build/app/metrobrawl
bare=$build/bench/render/bench_render
for b in "$game" "$bare"; do [ -x "$b" ] || { echo "bench_program: $b is not built" >&2; exit 1; }; done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export XDG_STATE_HOME=$tmp/state

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "n/a" }'; }
# Game seconds per wall second while levels play, from a run's log: "game wall" summed over the levels.
steady() {
  awk '
    function stamp(s,  p) { gsub(/[][]/, "", s); split(s, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    function close_level() { if (n > 1) { game += g1 - g0; wall += t1 - t0 } n = 0 }
    / autoplay: level [0-9]+ with / { close_level(); next }
    / autoplay: level [0-9]+ (won|failed)/ { close_level(); next }
    / autoplay: level [0-9]+ at [0-9]+ s, / {
      for (i = 1; i <= NF; ++i) if ($i == "at") g = $(i + 1) + 0
      t = stamp($1); if (t < last) t += 86400; last = t
      if (n == 0) { g0 = g; t0 = t }
      g1 = g; t1 = t; ++n
    }
    END { close_level(); printf "%.3f %.3f\n", game, wall }' "$1"
}
# Runs a command under /usr/bin/time; its output goes to $tmp/out, its peak (KiB) and wall (s) to $tmp/time.
timed() { /usr/bin/time -f '%M %e' -o "$tmp/time" "$@" > "$tmp/out" 2>&1 || true; }

: > "$tmp/fps"; : > "$tmp/bare"; : > "$tmp/first"; : > "$tmp/peak"; : > "$tmp/barepeak"
: > "$tmp/hpeak"; : > "$tmp/speed"; : > "$tmp/steady"; : > "$tmp/steadygame"
for _ in $(seq "$rounds"); do
  timed "$game" --scene GamePlay --frames 600 --data-dir "$tmp/data" --log-level info
  grep -o '[0-9.]* frames a second' "$tmp/out" | cut -d' ' -f1 >> "$tmp/fps"
  grep -o 'first frame [0-9]* ms' "$tmp/out" | cut -d' ' -f3 >> "$tmp/first"
  tail -1 "$tmp/time" | cut -d' ' -f1 >> "$tmp/peak"

  timed "$bare" --benchmark_filter=BM_BareInstancedCubes --benchmark_repetitions=1 --benchmark_min_time=2
  grep -o 'fps=[0-9.]*' "$tmp/out" | cut -d= -f2 >> "$tmp/bare"
  tail -1 "$tmp/time" | cut -d' ' -f1 >> "$tmp/barepeak"

  timed "$game" --headless --autoplay --frames 6000 --data-dir "$tmp/data" --log-level info
  seconds=$(grep -o '[0-9.]* s of game time' "$tmp/out" | cut -d' ' -f1)
  read -r hpeak wall < <(tail -1 "$tmp/time")
  echo "$hpeak" >> "$tmp/hpeak"
  awk -v g="${seconds:-0}" -v w="$wall" 'BEGIN { if (w > 0) print g / w }' >> "$tmp/speed"

  # The same play, longer, so that several levels play long enough to log their clock more than once.
  timed "$game" --headless --autoplay --frames 18000 --data-dir "$tmp/data2" --log-level info
  read -r g w < <(steady "$tmp/out")
  echo "$g" >> "$tmp/steadygame"
  awk -v g="$g" -v w="$w" 'BEGIN { if (w > 0) print g / w }' >> "$tmp/steady"
  rm -rf "$tmp/data2"
done

fps=$(median < "$tmp/fps"); barefps=$(median < "$tmp/bare")
echo "metrobrawl, GamePlay scene, 1280x720 window, software GL; medians of $rounds rounds taken in turns"
printf '  window frame rate          %8s fps   bare instanced draw of 2,000 cubes %s fps (ratio %s)\n' \
  "$fps" "$barefps" "$(awk -v a="$fps" -v b="$barefps" 'BEGIN { if (b > 0) printf "%.2f", a / b }')"
printf '  first frame in the window  %8s ms after the window opened (fonts baked)\n' "$(median < "$tmp/first")"
printf '  peak resident, window      %8s MiB   bare draw %s MiB\n' \
  "$(median < "$tmp/peak" | awk '{ printf "%.0f", $1 / 1024 }')" "$(median < "$tmp/barepeak" | awk '{ printf "%.0f", $1 / 1024 }')"
printf '  peak resident, headless    %8s MiB\n' "$(median < "$tmp/hpeak" | awk '{ printf "%.0f", $1 / 1024 }')"
printf '  headless, autoplay        %8s x real time (6,000 frames at 60 Hz, start-up and front end included)\n' "$(median < "$tmp/speed" | awk '{ printf "%.0f", $1 }')"
printf '  headless levels, steady    %8s x real time (levels playing after their load: %s s of game time in 18,000 frames)\n' \
  "$(median < "$tmp/steady" | awk '{ printf "%.0f", $1 }')" "$(median < "$tmp/steadygame" | awk '{ printf "%.0f", $1 }')"
