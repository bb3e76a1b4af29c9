#!/usr/bin/env bash
# Each program of the release carries the show's icon (the one Explorer and
# the window's title bar show) and a version record naming the product.
set -u
zip=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
fail() { echo "$1"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp" || fail "cannot unpack $zip"
cd "$tmp/tumblecrew-win64" || fail "the zip has no tumblecrew-win64 folder"
for exe in tumblecrew.exe tumblecrew-live.exe tumblecrew-capture.exe kovra-track.exe; do
    types=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p' | sed -n '2,/^$/p')
    # Resource types 14 (an icon group) and 16 (a version record) at the top level.
    grep -q 'Entry: ID: 0x00000e,' <<<"$types" || fail "$exe has no icon"
    grep -q 'Entry: ID: 0x000010,' <<<"$types" || fail "$exe has no version record"
    strings -el "$exe" | grep -qx 'Tumblecrew' || fail "$exe's version record does not name Tumblecrew"
    strings -el "$exe" | grep -qx "${exe}" || fail "$exe's version record does not name its file"
    echo "$exe: icon and version record"
done
