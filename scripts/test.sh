#!/usr/bin/env bash
# Set up the machine, build, and run the test suite. Usage: scripts/test.sh [default|asan|tsan|web]
# With no argument: the default preset's suite, then the browser tests (web: scripts/webtest.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  bash "$0" default
  exec bash scripts/webtest.sh
fi
preset="$1"
if [ "$preset" = web ]; then exec bash scripts/webtest.sh; fi
bash scripts/setup.sh
jobs="$(nproc)"
cmake --preset "$preset" -DPW_WERROR="${PW_WERROR:-ON}" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
