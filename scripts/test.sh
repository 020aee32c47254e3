#!/usr/bin/env bash
# Sets up (packages), builds the release preset and runs every test. The desktop tests need a
# display: without one, they run inside a virtual X server (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
preset=${MB_PRESET:-release}
# The tests play sound into a silent device: nothing is heard, and no sound server is needed.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Benchmarks are not tests: scripts/bench.sh builds and runs them.
cmake --preset "$preset" -DMB_BUILD_BENCH=OFF >/dev/null
cmake --build --preset "$preset"
if [ -n "${DISPLAY:-}" ]; then
  ctest --preset "$preset" -j "$(nproc)"
else
  xvfb-run -a -s '-screen 0 1920x1080x24 -noreset' ctest --preset "$preset" -j "$(nproc)"
fi
