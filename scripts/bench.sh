#!/usr/bin/env bash
# Sets up (packages), builds the release preset with the benchmarks and runs each of them, then the
# real program's figures (bench/program/bench_program.sh). Benchmarks measure; they assert nothing.
#
#   scripts/bench.sh [--build-dir DIR] [FILTER]
#
# FILTER picks benchmark programs by name (e.g. "physics", "program"). The build goes to DIR, by
# default a folder under ${TMPDIR:-/tmp}, so that nothing is written into the source tree unless a
# folder inside it is asked for (--build-dir build/release reuses the test build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TMPDIR:-/tmp}/metrobrawl-bench"
if [ "${1:-}" = "--build-dir" ]; then
  build=${2:?--build-dir needs a folder}
  shift 2
fi
filter=${1:-}
bash scripts/deps.sh
cmake --preset release -B "$build" -DMB_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 6
# The renderer's benchmark and the program's window need a display; without one they run in a
# virtual X server.
run() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s '-screen 0 1280x720x24 -noreset' "$@"; fi; }
for b in "$build"/bench/*/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  run "$b" --benchmark_min_time=0.2
done
case "program" in *"$filter"*)
  echo "== the program"
  run bench/program/bench_program.sh "$build" ;;
esac
