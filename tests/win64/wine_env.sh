# Sourced by the tests of the Windows programs: a Wine of the test's own.
#
#   . tests/win64/wine_env.sh
#   wine_setup || exit 1     # a fresh prefix in a temporary folder, $WINE_TMP
#   wine_run prog.exe ARGS   # runs a program in it (from the current folder)
#
# The prefix lives in $WINE_TMP, which also holds the test's scratch files:
# when the script exits, its wineserver is stopped and the folder removed.
# Wine's own debug output is off, and it neither offers to install Mono or
# Gecko nor writes menu entries into the home folder. The tests run under the
# suite's virtual display (scripts/run-tests.sh), where Wine's OpenGL is Mesa's.

wine_teardown() {
    [ -n "${WINE_TMP:-}" ] && [ -d "$WINE_TMP" ] || return 0
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$WINE_TMP"
}

# wine_setup: creates and starts the prefix; fails with a message when Wine is missing or cannot start.
wine_setup() {
    command -v wine >/dev/null || { echo "wine not found (scripts/install-deps.sh installs it)"; return 1; }
    [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the suite through scripts/run-tests.sh"; return 1; }
    WINE_TMP=$(mktemp -d)
    trap wine_teardown EXIT
    export WINEPREFIX=$WINE_TMP/prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # The prefix is ready when wineboot returns; its first start takes a while.
    if ! timeout 300 wineboot --init >"$WINE_TMP/wineboot.log" 2>&1; then
        echo "cannot create a Wine prefix:"; cat "$WINE_TMP/wineboot.log"; return 1
    fi
}

# wine_run PROGRAM.exe ARGS...: the program under Wine, its status passed on.
wine_run() {
    wine "$@"
}
