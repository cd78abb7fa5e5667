#!/usr/bin/env bash
# Set up the machine, build, and run the test suite. Usage: scripts/test.sh [default|asan|tsan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
bash scripts/setup.sh
jobs="$(nproc)"
cmake --preset "$preset" -DPW_WERROR="${PW_WERROR:-ON}" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
