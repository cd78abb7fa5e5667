#!/usr/bin/env bash
# Fuzzing the readers of outside input with libFuzzer (ASan + UBSan, leaks checked, 1 s per input at most).
#   scripts/fuzz.sh TARGET SECONDS [JOBS]   a campaign on one target (JOBS > 1: that many processes, fork mode)
#   scripts/fuzz.sh all SECONDS             every target in turn, SECONDS shared between them (the CI step)
#   scripts/fuzz.sh list                    the targets
# PW_FUZZ_RUNS=N stops a campaign after N inputs (or SECONDS, whichever comes first).
# The campaign's corpus grows in build/fuzz/corpus/TARGET, seeded from fuzz/corpus/TARGET and
# fuzz/regressions/TARGET. An input that crashes, leaks, trips a sanitizer or a post-condition, or takes longer
# than a second is written to build/fuzz/artifacts/TARGET/ and the script fails; keep it under
# fuzz/regressions/TARGET/ so the ordinary test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

targets() { ls fuzz/corpus; }

if [ "${1:-}" = "list" ]; then targets; exit 0; fi
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [JOBS]   (targets: $(targets | tr '\n' ' '))" >&2
  exit 2
fi
target="$1"
seconds="$2"
jobs="${3:-1}"

bash scripts/setup.sh >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${PW_FUZZ_BUILD_JOBS:-$(nproc)}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

run() {  # run TARGET SECONDS JOBS
  local name="$1" budget="$2" n="$3"
  local binary="build/fuzz/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then echo "fuzz: no target '$name' (targets: $(targets | tr '\n' ' '))" >&2; return 2; fi
  local work="build/fuzz/corpus/$name" artifacts="build/fuzz/artifacts/$name/"
  mkdir -p "$work" "$artifacts" "fuzz/regressions/$name"
  local mode=()
  if [ "$n" -gt 1 ]; then mode=(-fork="$n"); fi
  if [ -n "${PW_FUZZ_RUNS:-}" ]; then mode+=(-runs="$PW_FUZZ_RUNS"); fi
  echo "fuzz: $name for ${budget}s"
  if ! "$binary" "${mode[@]}" -max_total_time="$budget" -timeout=1 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "fuzz/corpus/$name" "fuzz/regressions/$name" \
      > "build/fuzz/$name.log" 2>&1; then
    tail -n 60 "build/fuzz/$name.log" >&2
    echo "fuzz: $name FAILED; the input is in $artifacts (keep it under fuzz/regressions/$name/)" >&2
    return 1
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs" "build/fuzz/$name.log" |
    sed "s/^/fuzz: $name /"
  echo "fuzz: $name corpus $(ls "$work" | wc -l) inputs"
}

if [ "$target" = "all" ]; then
  all=($(targets))
  share=$(( seconds / ${#all[@]} ))
  if [ "$share" -lt 1 ]; then share=1; fi
  failed=0
  for name in "${all[@]}"; do run "$name" "$share" 1 || failed=1; done
  exit "$failed"
fi
run "$target" "$seconds" "$jobs"
