#!/usr/bin/env bash
# Builds static MinGW-w64 libraries of libpng and libjpeg from Debian's own
# source packages, for the Windows build (Debian's JUCE has no bundled copies;
# the zlib comes from libz-mingw-w64-dev).
#
#   platform/windows/deps.sh <dir>     installs into <dir>/prefix
#
# The sources come through apt-get with a private source list made from the
# machine's own mirrors (deb-src, by deb-src-list.pl), so /etc/apt stays as
# it is. A stamp holding the hash of this recipe makes a second run return
# at once.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
deps="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$deps/prefix"
toolchain="$here/mingw-w64-x86_64.cmake"
packages=(libpng1.6 libjpeg-turbo)

recipe_hash="$(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)"
stamp="$prefix/.recipe"
if [[ -f $stamp && "$(cat "$stamp")" == "$recipe_hash" ]]; then
    exit 0
fi

echo "windows deps: building ${packages[*]} into $prefix"
rm -rf "$prefix" "$deps/build"
mkdir -p "$deps/apt/sources.list.d" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src"

# deb-src twins of the machine's entries, one per mirror and suite.
rm -f "$deps/apt/sources.list.d/"*
"$here/deb-src-list.pl" > "$deps/apt/sources.list.d/debian-src.sources"
apt_opts=(
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$deps/apt/sources.list.d"
    -o Dir::State::Lists="$deps/apt/lists"
    -o Dir::Cache="$deps/apt/cache"
)
if [[ $(id -u) -eq 0 ]]; then apt_opts+=(-o APT::Sandbox::User=root); fi
apt-get "${apt_opts[@]}" -q update > "$deps/apt/update.log" 2>&1 || { cat "$deps/apt/update.log"; exit 1; }

# The newest version the mirror serves; an index can name a security update
# that the mirror does not hold yet, so older versions are tried in turn.
fetch_source() {
    local pkg="$1" ver
    for ver in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' | sort -u -r -V); do
        rm -rf "$deps/src/$pkg"
        mkdir -p "$deps/src/$pkg"
        if (cd "$deps/src/$pkg" && apt-get "${apt_opts[@]}" -q source --download-only "$pkg=$ver" > fetch.log 2>&1); then
            (cd "$deps/src/$pkg" && dpkg-source -q -x ./*.dsc tree > unpack.log 2>&1) || { cat "$deps/src/$pkg/unpack.log"; return 1; }
            echo "windows deps: $pkg $ver"
            return 0
        fi
    done
    echo "windows deps: no source of $pkg could be fetched" >&2
    cat "$deps/src/$pkg/fetch.log" >&2 || true
    return 1
}
for p in "${packages[@]}"; do fetch_source "$p"; done

cross=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS=-ffp-contract=off)
jobs="$(nproc)"; (( jobs > 8 )) && jobs=8

build() {
    local name="$1"; shift
    cmake "${cross[@]}" "$@" -S "$deps/src/$name/tree" -B "$deps/build/$name" > "$deps/build-$name.log" 2>&1 &&
    cmake --build "$deps/build/$name" -j"$jobs" >> "$deps/build-$name.log" 2>&1 &&
    cmake --install "$deps/build/$name" >> "$deps/build-$name.log" 2>&1 ||
    { tail -40 "$deps/build-$name.log"; return 1; }
}

# JUCE reads JPEGs through the libjpeg 6b API; no SIMD (that needs NASM).
build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a

# As Debian's libjpeg62-turbo-dev does: JUCE's loader reads the private
# declarations too.
cp "$deps/src/libjpeg-turbo/tree/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own, after <windows.h>
# has declared ::boolean, and uses that namespace's boolean; declare it
# there too (the same unsigned char, so the two never conflict).
sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean is unsigned char either way */|' "$prefix/include/jconfig.h"
grep -q '^#if 1 /\* boolean' "$prefix/include/jconfig.h" || { echo "windows deps: jconfig.h not as expected" >&2; exit 1; }

for lib in libpng16.a libjpeg.a; do
    [[ -f $prefix/lib/$lib ]] || { echo "windows deps: $lib missing after the build" >&2; exit 1; }
done
echo "$recipe_hash" > "$stamp"
