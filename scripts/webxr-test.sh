#!/usr/bin/env bash
# The page in augmented reality against a WebXR emulator (tests/webxr/run.mjs): iwer and @iwer/sem from npm,
# at the versions tests/webxr/package-lock.json pins, in Debian's headless Chromium. Builds the page first when
# build/web/ has none (scripts/web.sh).
#   bash scripts/webxr-test.sh [--rebuild] [-- run.mjs options: --only NAME, --keep DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

rebuild=0
runner_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rebuild) rebuild=1 ;;
    --) shift; runner_args=("$@"); break ;;
    *) echo "webxr-test: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "webxr-test: installing Node.js and npm"
  $SUDO apt-get install -y -q npm
fi

if [ "$rebuild" = 1 ] || [ ! -f build/web/pitchwalk.js ]; then
  bash scripts/web.sh
fi

(cd tests/webxr && npm ci --no-audit --no-fund --loglevel=error)
exec node tests/webxr/run.mjs --web build/web "${runner_args[@]}"
