#!/usr/bin/env bash
# The .deb end to end. Made from this build by CPack and unpacked with dpkg -x
# into a scratch root whose path has spaces and shell characters, it holds the
# commands, the show's data, the menu entry and its icon. The capture command,
# run from an unrelated folder, renders into that folder exactly the frames the
# build renders from the repository, and writes nothing into the show's folder;
# the menu entry's command starts the show.
#   package_e2e.sh BUILD VERSION SOURCE_DIR BUILT_CAPTURE   (needs an X display)
set -u
build=$1
version=$2
source_dir=$3
built_capture=$4
. "$source_dir/tests/support/show_dir.sh"
scratch=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "$1"; exit 1; }

# ---- the package -------------------------------------------------------------
start=$SECONDS
cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed (is the whole build built?)"; }
deb=$scratch/deb/tumblecrew_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$scratch/deb"; fail "no $(basename "$deb")"; }
echo "package built in $((SECONDS - start)) s, $(du -k "$deb" | cut -f1) KiB"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tumblecrew ] || fail "the package is not named tumblecrew"
[ "$(field Version)" = "$version" ] || fail "the version is not the project's ($version)"
[ -n "$(field Description)" ] || fail "no description"
echo "Depends: $(field Depends)"
depends=$(field Depends | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//')
# A few of the libraries the programs link, and the GL driver they load.
for package in libc6 libglfw3 libglew2.2 libsdl2-2.0-0 libmpg123-0 libassimp5 libgtk-3-0 libgl1-mesa-dri; do
    grep -qxF "$package" <<<"$depends" || fail "Depends lacks $package"
done
[ "$(field Recommends)" = ffmpeg ] || fail "ffmpeg (MP4 captures) is not recommended"

# ---- what it installs -----------------------------------------------------------
root="$scratch/un packed \$HOME 'q' \"dq\"; x"
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
for command in tumblecrew tumblecrew-capture kovra-track; do
    [ -x "$root/usr/bin/$command" ] || fail "no command $command"
done
show="$root/usr/share/tumblecrew"
diff -r -x '*.md' -x '*.partial-*' "$source_dir/data" "$show/data" >/dev/null ||
    fail "the installed data differs from the repository's"
desktop=$root/usr/share/applications/tumblecrew.desktop
desktop-file-validate "$desktop" || fail "the menu entry is not valid"
for size in 48 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/tumblecrew.png
    [ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$icon")" = "$size,$size" ] ||
        fail "no $size x $size icon"
done

# ---- the commands from an unrelated folder -----------------------------------------
work="$scratch/my folder"
mkdir "$work" && cd "$work" || fail "cannot make the user's folder"
export PATH="$root/usr/bin:$PATH"
installed_before=$(cd "$root" && find . -printf '%p %s %T@\n' | sort)

tumblecrew-capture --size 160x90 --from 20 --to 20.2 --out frames/ >log 2>&1 || { cat log; fail "capture failed"; }
[ "$(ls frames | wc -l)" -eq 12 ] || { ls -A; fail "expected 12 frames in the user's folder"; }
(cd "$source_dir" && "$built_capture" --size 160x90 --from 20 --to 20.2 --out "$scratch/built") >log 2>&1 ||
    { cat log; fail "the build's capture failed"; }
diff <(cd frames && md5sum *) <(cd "$scratch/built" && md5sum *) >/dev/null ||
    fail "the installed command renders other frames than the build"

# Started through a link somewhere else, a command still finds the show, and
# its arguments reach the program untouched: no word of them runs or splits.
mkdir links && ln -s "$root/usr/bin/tumblecrew-capture" links/capture
odd="odd \$(touch pwned) 'name'; \`touch pwned\`"
links/capture --size 160x90 --from 20 --to 20.01 --out "../$odd/" >log 2>&1 ||
    { cat log; fail "capture through a link to an odd path failed"; }
[ "$(ls "$scratch/$odd" | wc -l)" -eq 1 ] || fail "the odd path did not get its frame"
[ -z "$(find "$scratch" -name pwned)" ] || fail "a word of an argument ran as a command"

cp "$show/data/science/sync_e.track" e.track
[ -n "$(kovra-track dump e.track)" ] || fail "kovra-track cannot read a file of the user's folder"

[ "$(cd "$root" && find . -printf '%p %s %T@\n' | sort)" = "$installed_before" ] ||
    fail "running the commands changed the installed tree"

# Without its data a command says so instead of starting.
mv "$show/data" "$show/data.away"
tumblecrew-capture --help >log 2>&1
status=$?
mv "$show/data.away" "$show/data"
[ $status -ne 0 ] && grep -q "the show's data is missing" log || { cat log; fail "no clear error without the data"; }

# ---- the menu entry's command starts the show ------------------------------------------
command=$(sed -n 's/^Exec=//p' "$desktop")
[ "$command" = tumblecrew ] || fail "unexpected menu command '$command'"
"$command" >show.log 2>&1 &
pid=$!
pass_setup_dialog || { cat show.log; fail "no setup dialog"; }
wait_for_show_window || { cat show.log; fail "no window named Kovra"; }
sleep 2
kill -0 "$pid" 2>/dev/null || { cat show.log; fail "the show ended early"; }
escape_ends_show "$pid" show.log || exit 1
pid=""
echo "package end to end: ok"
