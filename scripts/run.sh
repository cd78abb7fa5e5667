#!/usr/bin/env bash
# Set up the machine, build the program, and walk the embedded sample match headless.
# Extra arguments go to `pitchwalk run`, e.g. scripts/run.sh 'pitchwalk://open?scene=kelo&match=m12'
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target pitchwalk
exec build/default/app/pitchwalk run "$@"
