#!/usr/bin/env bash
# Installs the Debian packages Lumenade needs to build, run and test, when they are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libsimpleini-dev
  libtiff-dev libwebp-dev libheif-dev libexiv2-dev
  qt6-base-dev
  libgtest-dev libgmock-dev
  xvfb xauth openbox xdotool wmctrl x11-utils
  dpkg-dev desktop-file-utils appstream librsvg2-bin parallel groff-base
)
[ "${1:-}" = "--bench" ] && packages+=(libbenchmark-dev hyperfine imagemagick libvips-tools libjpeg-turbo-progs time
  libheif-examples webp libtiff-tools)
[ "${1:-}" = "--gui" ] && packages+=(xvfb xauth)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
