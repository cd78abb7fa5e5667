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
  libvorbis-dev libcurl4-openssl-dev libssl-dev libcli11-dev libspdlog-dev libfmt-dev libsdl2-dev
  libegl-dev libgles-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev nginx-light libcpp-httplib-dev xvfb xauth
  nlohmann-json3-dev rapidjson-dev libbullet-dev
  # a certificate made by the tests for the HTTP/2 root (TLS on loopback)
  openssl
  # every locale's data: numbers take the named locale's decimal separator
  locales-all
  # authoring the sample content
  espeak-ng vorbis-tools sox python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
