#!/usr/bin/env bash
# The browser tests: builds the native program (the reference the page is compared with) and the web build,
# installs playwright-core (tests/web/package-lock.json; it downloads no browser, Debian's chromium is used),
# proves the harness on its stub page, then walks the real page in headless chromium (tests/web/run.mjs): the
# CTest entries of label browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default -DPW_WERROR="${PW_WERROR:-ON}" -DPW_BROWSER_TESTS=ON >/dev/null
cmake --build --preset default -j "$(nproc)" --target pitchwalk
bash scripts/web.sh
(cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
# The two CTest entries of label browser (tests/CMakeLists.txt): node tests/web/run.mjs --stub, then without.
ctest --test-dir build/default -L browser --output-on-failure
