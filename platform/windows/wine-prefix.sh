#!/usr/bin/env bash
# Makes the 64-bit Wine prefix the Windows checks run in (once; later runs
# find it ready and return at once).
#
#   platform/windows/wine-prefix.sh <prefix dir>
set -euo pipefail
mkdir -p "$1"
prefix="$(cd "$1" && pwd)"
stamp="$prefix/.marrowlight-wine"
version="$(wine --version 2>/dev/null)"
if [[ -f $stamp && "$(cat "$stamp")" == "$version" ]]; then
    exit 0
fi
echo "wine prefix: creating $prefix ($version)"
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# No Mono or Gecko: nothing here needs .NET or HTML, and both would be
# downloaded.
export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i > "$prefix.log" 2>&1 || { cat "$prefix.log"; exit 1; }
wineserver -w
[[ -f $prefix/system.reg ]] || { echo "wine prefix: wineboot made no prefix" >&2; cat "$prefix.log"; exit 1; }
echo "$version" > "$stamp"
