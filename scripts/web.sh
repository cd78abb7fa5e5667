#!/usr/bin/env bash
# Builds the experience for the browser into build/web/ (index.html and page.js, pitchwalk.js, pitchwalk.wasm, the
# built-in resources in pitchwalk.data, the manifest and its icons, the service worker sw.js and version.js, and
# the sample content under content/), with Debian's emscripten.
# The libraries the web build compiles (zlib, libpng, FreeType, libogg, libvorbis, simdjson, HarfBuzz, FriBidi)
# come from Debian's source packages, unpacked once under build/web-deps/src; no emscripten port is used (ports
# download).
#   bash scripts/web.sh             build
#   bash scripts/web.sh --serve     build, then serve build/web/ on a loopback port (see --help)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build=1
serve_args=()
for arg in "$@"; do
  case "$arg" in
    --no-build) build=0 ;;
    *) serve_args+=("$arg") ;;
  esac
done

# The Debian source packages the web build compiles, by source package name.
web_sources=(zlib libpng1.6 freetype libogg libvorbis simdjson harfbuzz fribidi)

fetch_sources() {
  local deps="$root/build/web-deps"
  mkdir -p "$deps/dl" "$deps/src"
  local name
  for name in "${web_sources[@]}"; do
    if [ -f "$deps/src/$name.stamp" ]; then continue; fi
    echo "web: unpacking the source of $name"
    (cd "$deps/dl" && rm -rf "$name" && mkdir "$name" && cd "$name" &&
      apt-get source --download-only -qq "$name" >/dev/null 2>&1 || {
        echo "web: apt-get source $name failed: is a deb-src line for the Debian archive configured?" \
             "(scripts/setup.sh adds one)" >&2
        exit 1
      })
    local dsc
    dsc="$(ls "$deps/dl/$name"/*.dsc | head -n1)"
    rm -rf "$deps/src/$name"
    # Unpacked with Debian's patches applied (the security fixes of the stable release among them).
    dpkg-source --no-check -x "$dsc" "$deps/src/$name" >/dev/null
    touch "$deps/src/$name.stamp"
  done
  # glm is headers only: the web build reads Debian's own copy.
  mkdir -p "$deps/include"
  ln -sfn /usr/include/glm "$deps/include/glm"
  # libsndfile is loaded at run time where it exists: only its header is read.
  ln -sfn /usr/include/sndfile.h "$deps/include/sndfile.h"
}

if [ "$build" = 1 ]; then
  bash scripts/setup.sh
  fetch_sources
  # Node.js from outside Debian does not look in Debian's module folder, where emscripten's acorn lives.
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  cmake --preset web -DPW_WERROR="${PW_WERROR:-ON}" >/dev/null
  cmake --build --preset web -j "$(nproc)"
  echo "web: built $root/build/web"
fi

if [ ${#serve_args[@]} -gt 0 ]; then
  if [ -f scripts/web-serve.sh ]; then
    exec bash scripts/web-serve.sh "${serve_args[@]}"
  fi
  echo "web: nothing serves yet" >&2
  exit 2
fi
