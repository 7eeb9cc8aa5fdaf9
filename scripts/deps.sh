#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config libncurses-dev zlib1g-dev libminizip-dev
      libcrypt-dev libgtest-dev libbenchmark-dev libvterm-dev tmux
      clang libclang-rt-14-dev
      python3 python3-dbfread python3-dbf libdbd-xbase-perl
      libcairo2-dev fonts-dejavu-core poppler-utils
      libcups2-dev cups cups-client cups-bsd
      libzip-dev zip unzip
      libxml2-dev libxml2-utils libqrencode-dev libcurl4-openssl-dev libssl-dev zbar-tools)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
