#!/usr/bin/env bash
# Installs everything the build, the tools and the tests need on a fresh
# Debian 12 machine (run as root, or with sudo available). On a ready
# machine it only checks and returns within seconds.
set -euo pipefail

packages=(
    cmake g++ make pkg-config git
    juce-modules-source juce-tools
    libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxext-dev libasound2-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    sox gnuplot-nox imagemagick
    valgrind clang libclang-rt-14-dev
    # Windows build (MinGW-w64, POSIX threads) and running it under Wine
    mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    dpkg-dev wine wine64 fonts-wine libxrender1 libxi6 libxfixes3 libxrandr2 libxcursor1
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
