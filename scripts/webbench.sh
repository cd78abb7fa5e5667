#!/usr/bin/env bash
# The page's benchmark: headless chromium (software WebGL) pinned to two cores with taskset, the scripted
# visitor walking m0 on the real clock at 1280 x 720 and at a phone's 412 x 915 (pixel ratio 2.625), and the
# same page in AR in the WebXR emulator; prints frames per second, CPU time per frame of the page and of the GPU
# process (from the browser's tracing), the drawing resolution and shadows the page chose and the logic time per frame
# (tests/web/bench.mjs). Builds the page first when build/web/ has none.
#   bash scripts/webbench.sh [--rebuild] [--cpus LIST] [-- bench.mjs options: --seconds N, --only NAME, --json FILE]
set -euo pipefail
cd "$(dirname "$0")/.."

rebuild=0
cpus="0,1"
bench_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rebuild) rebuild=1 ;;
    --cpus) shift; cpus="$1" ;;
    --) shift; bench_args=("$@"); break ;;
    *) echo "webbench: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/setup.sh >/dev/null
if [ "$rebuild" = 1 ] || [ ! -f build/web/pitchwalk.js ]; then
  bash scripts/web.sh
fi
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
(cd tests/webxr && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
echo "webbench: chromium on cpus $cpus, $(nproc --all) on the machine"
exec taskset -c "$cpus" node tests/web/bench.mjs --web build/web --xr-modules tests/webxr/node_modules \
  "${bench_args[@]}"
