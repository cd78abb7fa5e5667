#!/usr/bin/env bash
# The browser tests: builds the native program (the reference the page is compared with) and the web build,
# installs playwright-core (tests/web/package-lock.json; it downloads no browser, Debian's chromium is used),
# proves the harness on its stub page, then walks the real page in headless chromium (tests/web/run.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default -DPW_WERROR="${PW_WERROR:-ON}" >/dev/null
cmake --build --preset default -j "$(nproc)" --target pitchwalk
bash scripts/web.sh
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/web/run.mjs --stub
node tests/web/run.mjs
