#!/usr/bin/env bash
# Sets up (packages), builds the release preset with the benchmarks and runs each of them.
# Benchmarks measure; they assert nothing. Pass a filter to run only some, e.g. scripts/bench.sh core
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release -DMB_BUILD_BENCH=ON >/dev/null
cmake --build --preset release
# The renderer's benchmark needs a display; without one it runs in a virtual X server.
run() { if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s '-screen 0 1280x720x24' "$@"; fi; }
for b in build/release/bench/*/bench_*; do
  [ -x "$b" ] || continue
  case "$(basename "$b")" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  run "$b" --benchmark_min_time=0.2
done
