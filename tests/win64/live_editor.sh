#!/usr/bin/env bash
# The Windows live build under Wine goes through the live build's own
# end-to-end test with the scripted editor: the greeting, each track asked for
# once, a key set in the next frame, SAVE_TRACKS writing the files, the
# transport keys, a shader saved broken and then fixed. The test starts the
# program in a scratch folder holding the show's data; the program is copied
# there, since a Windows program reads the data beside itself. Its sound plays
# into a PulseAudio server of the test's own, through Wine's driver.
set -u
zip=$1
e2e=$2
source_dir=$3
. "$source_dir/tests/win64/wine_env.sh"
wine_setup || exit 1
unzip -q "$zip" -d "$WINE_TMP/unpacked" || { echo "cannot unpack $zip"; exit 1; }
exe=$WINE_TMP/unpacked/tumblecrew-win64/tumblecrew-live.exe
[ -f "$exe" ] || { echo "the release lacks tumblecrew-live.exe"; exit 1; }
launcher=$WINE_TMP/tumblecrew-live
cat >"$launcher" <<LAUNCHER
#!/bin/sh
cp '$exe' ./tumblecrew-live.exe && exec wine ./tumblecrew-live.exe "\$@"
LAUNCHER
chmod +x "$launcher"
"$source_dir/scripts/with-pulse-server.sh" "$e2e" "$launcher" "$source_dir"
