#!/usr/bin/env bash
# The release's programs import Windows' own DLLs alone: the C++ runtime,
# winpthread and every library are linked in, so nothing else need ship. A
# DLL counts as Windows' own when Wine implements it (Wine's DLL folder) and
# it is none of the runtimes and libraries Wine also carries but Windows does
# not (zlib1.dll, Visual C++'s); a MinGW runtime (libstdc++-6.dll,
# libwinpthread-1.dll, libgcc_s_seh-1.dll) or a library's DLL (glew32.dll,
# libassimp.dll, ...) is in neither.
set -u
zip=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
wine_dlls=${WINE_DLL_DIR:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
fail() { echo "$1"; exit 1; }
[ -d "$wine_dlls" ] || fail "no Wine DLL folder at $wine_dlls"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$zip" -d "$tmp" || fail "cannot unpack $zip"
cd "$tmp/tumblecrew-win64" || fail "the zip has no tumblecrew-win64 folder"
echo "zip: $(stat -c %s "$zip") bytes"
bad=0
for exe in tumblecrew.exe tumblecrew-live.exe tumblecrew-capture.exe kovra-track.exe; do
    [ -f "$exe" ] || fail "the release lacks $exe"
    # Console programs (subsystem 3): started from a console, they write to it.
    "$objdump" -p "$exe" | grep -Eq '^Subsystem[[:space:]]+0*3[[:space:]]' || fail "$exe is not a console program"
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
    echo "$exe: $(stat -c %s "$exe") bytes, imports $(echo $dlls)"
    for dll in $dlls; do
        if ! ls "$wine_dlls" | grep -qixF "$dll" ||
            grep -qiE '^(lib.*|zlib1|glew32|glfw3|assimp.*|tinyxml2|msvcp[0-9].*|vcruntime.*|ucrtbased)\.dll$' <<<"$dll"; then
            echo "  $exe imports $dll, which is not Windows' own"
            bad=1
        fi
    done
done
[ $bad -eq 0 ] || fail "a program needs a DLL that Windows does not have"
