#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the main job need.
# Idempotent: packages already installed are skipped, and apt is not touched when nothing is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  # the fuzz preset: clang and libFuzzer
  clang-15 libfuzzer-15-dev
  # product libraries
  libglm-dev libsimdjson-dev libpng-dev libfreetype-dev fonts-dejavu-core libsndfile1-dev
  # text: shaping and font subsets, the bidirectional algorithm, the system's fonts, the Unicode Character
  # Database (line breaking), the Thai dictionary (libthai's word list) and libdatrie that reads it
  libharfbuzz-dev libfribidi-dev libfontconfig-dev fonts-noto-core fonts-noto-cjk unicode-data
  libthai-data libdatrie-dev
  libvorbis-dev libcurl4-openssl-dev libssl-dev libcli11-dev libspdlog-dev libfmt-dev libsdl2-dev libexpat1-dev
  libegl-dev libgles-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  # QR codes of the printed start links (content link), and the reader its tests decode them with
  libqrencode-dev zbar-tools
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev nginx-light libcpp-httplib-dev xvfb xauth
  # hb-shape and hb-view, the shaping reference of the text tests; hb-subset cuts the page's built-in font
  libharfbuzz-bin
  nlohmann-json3-dev rapidjson-dev libbullet-dev
  # a certificate made by the tests for the HTTP/2 root (TLS on loopback)
  openssl
  # every locale's data: numbers take the named locale's decimal separator
  locales-all
  # authoring the sample content; the JSON Schemas' check (tools/make_schemas.py)
  espeak-ng vorbis-tools sox python3 python3-jsonschema
  # the browser build: emscripten, and dpkg-source to unpack the Debian sources it compiles
  emscripten dpkg-dev
  # the page's tests in headless Debian chromium (scripts/webtest.sh, scripts/webxr-test.sh), driven from npm
  # packages (no browser download)
  chromium nodejs
)
# npm is a package of its own beside Debian's Node.js; a Node.js from elsewhere brings its own.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

# The browser build compiles a few libraries from Debian's source packages (scripts/web.sh): apt needs a
# deb-src line for the archive the machine already uses.
add_source_archive() {
  local list=/etc/apt/sources.list.d/pitchwalk-sources.sources
  if [ -f "$list" ] || grep -rqs "^Types:.*deb-src\|^deb-src " /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  local body
  body="$(printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n')"
  echo "setup: adding the Debian source archive ($list)"
  echo "$body" | $SUDO tee "$list" >/dev/null
  return 0
}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
sources_added=0
if add_source_archive; then sources_added=1; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  if [ "$sources_added" = 1 ]; then $SUDO apt-get update; fi
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
