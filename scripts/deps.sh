#!/usr/bin/env bash
# Installs the Debian packages Korvane needs that are not yet on the machine.
# Usage: scripts/deps.sh build|test|bench
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg62-turbo-dev libx11-dev libxext-dev libxss-dev libxrandr-dev
  libx11-xcb-dev libxcb1-dev libxcb-randr0-dev libxcb-image0-dev libxcb-shm0-dev
  libpulse-dev libsndfile1-dev
  xdg-utils
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox x11-utils
  dbus-daemon dbus-bin python3-dbusmock python3-dbus
  pulseaudio pulseaudio-utils
  iproute2 procps desktop-file-utils
)
# What the benchmark scripts in tests/bench run beside Korvane: the peers they measure
# (KShutdown, lighttpd) and the load tools.
bench_packages=(kshutdown lighttpd wrk curl)

wanted=("${build_packages[@]}")
[ "${1:-build}" = test ] && wanted+=("${test_packages[@]}")
[ "${1:-build}" = bench ] && wanted+=("${test_packages[@]}" "${bench_packages[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
