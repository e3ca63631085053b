#!/usr/bin/env bash
# Makes the deb-src list from one sample configuration and has apt read it.
#
#   check.sh <deb-src-list.pl> <case dir> <work dir>
#
# The case dir holds sources.list and sources.list.d/ as /etc/apt would, and
# "expected": the Sources indices apt would fetch ("index URL") and the
# options each mirror keeps ("<field> <uri> <suite> <value>", an inline key
# as "inline-key"). apt must read the list without an error or a warning
# (a mirror configured twice is one).
set -euo pipefail
script="$1" case="$2" work="$3"
rm -rf "$work"
mkdir -p "$work/parts" "$work/lists/partial" "$work/cache"

# --print-uris reads the whole list, as a real update would, and fetches
# nothing.
apt_uris() {
    apt-get -o Dir::Etc::SourceList="$1" -o Dir::Etc::SourceParts="$2" \
        -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" --print-uris update
}

# The sample itself must be one apt takes (it may warn).
if ! apt_uris "$case/sources.list" "$case/sources.list.d" > /dev/null 2> "$work/sample.log"; then
    echo "apt does not take the sample configuration itself:"; cat "$work/sample.log"
    exit 1
fi

"$script" "$case/sources.list" "$case/sources.list.d" > "$work/parts/private.sources"

if ! apt_uris /dev/null "$work/parts" > "$work/uris" 2> "$work/apt.log" || [[ -s $work/apt.log ]]; then
    echo "apt did not take the list:"; cat "$work/apt.log"; echo "--- the list:"; cat "$work/parts/private.sources"
    exit 1
fi

{
    sed -n "s/^'\([^']*\/Sources[^']*\)'.*/index \1/p" "$work/uris"
    awk '
        function flush() { for (f in opt) print f, uri, suite, opt[f]; delete opt }
        /^$/ { flush(); next }
        /^URIs: / { uri = $2; next }
        /^Suites: / { suite = $2; next }
        /^(Types|Components): / { next }
        /^ / { opt[field] = "inline-key"; next }
        { field = tolower(substr($1, 1, length($1) - 1)); v = $0; sub(/^[^:]*: ?/, "", v); opt[field] = v }
        END { flush() }' "$work/parts/private.sources"
} | sort > "$work/actual"

if ! diff -u <(grep -v '^#' "$case/expected" | sort) "$work/actual"; then
    echo "--- the list:"; cat "$work/parts/private.sources"
    exit 1
fi
