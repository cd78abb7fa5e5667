#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own sources: every library and program
# folder and the fuzz targets, not the tests and benchmarks. Uses the default preset's compile_commands.json
# (configured here when missing) and fails on any finding. Usage: scripts/tidy.sh [jobs]
# About 4 to 6 minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="${1:-$(nproc)}"
build=build/default
if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset default -DPW_WERROR="${PW_WERROR:-ON}" >/dev/null
fi
# Generated sources (the embedded resources) must exist for the files that include them.
cmake --build --preset default -j "$jobs" >/dev/null
root="$(pwd)"
dirs="platform|channels|content|markers|ui|entry|guidance|loaders|coordinates|importer|app|fuzz"
# The GCC-only warning names in pragmas mean nothing to clang; -quiet leaves only the findings.
run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
  "^$root/($dirs)/" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' > "$build/tidy.log" || status=$?
status="${status:-0}"
if [ "$status" -ne 0 ] || grep -qE "(warning|error): " "$build/tidy.log"; then
  grep -E "(warning|error): " "$build/tidy.log" | sort -u >&2 || true
  echo "tidy: findings (full output in $build/tidy.log)" >&2
  exit 1
fi
echo "tidy: no findings"
