#!/usr/bin/env bash
# Installs what the build and the test rig need on a Debian 12 machine.
# Safe to re-run: it only calls apt-get when something is missing.
set -euo pipefail

need_pkgs=(
  cmake ninja-build make pkg-config
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
  googletest libgtest-dev
  wine wine64 wine32:i386
  xvfb xauth x11-utils socat imagemagick zip unzip
  openjdk-17-jdk-headless junit5
  libffi-dev g++
  clang libclang-rt-14-dev strace
  libexpat1-dev
  openssl osslsigncode
)

missing=()
for p in "${need_pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]}; run this script as root" >&2
    exit 1
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

echo "setup: all packages present"
