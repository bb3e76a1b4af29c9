#!/usr/bin/env bash
# Builds the libraries the show needs for another platform, from Debian's own
# source packages of the versions the native build uses, and prints the one
# prefix they are installed into (give it to CMake as KOVRA_THIRD_PARTY_PREFIX).
#
#   scripts/build-third-party.sh win64     GLFW, GLEW, Assimp (OBJ only), mpg123,
#                                          KissFFT, zlib, tinyxml2, and the headers of
#                                          GLM and stb, with mingw-w64
#   scripts/build-third-party.sh web       Assimp (OBJ only), mpg123, KissFFT, zlib and
#                                          the headers of GLM and stb, with emcc
#                                          (scripts/third-party-web.sh, same cache)
#
# Each library is built once per target, version and recipe, statically, into
# $KOVRA_THIRD_PARTY_DIR/TARGET/<package>-<version>-<recipe>/ (default folder:
# ~/.cache/kovra-third-party), outside the clone: a second run, or CI on the same
# machine, finds the stamps and builds nothing. Sources come through a private
# apt configuration (its own deb-src list for the archive this machine uses, its
# own lists and cache), so the machine's package sources are never changed.
# Progress goes to stderr, the prefix alone to stdout. JOBS=N (default 2).
set -euo pipefail

usage() { echo "usage: $0 win64|web" >&2; exit 2; }
[ $# -eq 1 ] || usage
target=$1
case $target in
win64) ;;
web) exec "$(dirname "$0")/third-party-web.sh" web ;;
*) usage ;;
esac

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${KOVRA_THIRD_PARTY_DIR:-$HOME/.cache/kovra-third-party}
jobs=${JOBS:-2}
top=$root/$target
mkdir -p "$top" "$root/sources"
log() { echo "third-party: $*" >&2; }
die() { log "$*"; exit 1; }

# One run at a time per target: CI and a developer's `make windows` may overlap.
exec 9>"$top/.lock"
flock 9

# --- the target's compilers -------------------------------------------------
case $target in
win64)
    triplet=x86_64-w64-mingw32
    cc=$triplet-gcc-posix
    ar=$triplet-ar
    toolchain=$repo/cmake/mingw-w64.cmake
    command -v "$cc" >/dev/null || die "$cc not found (scripts/install-deps.sh installs mingw-w64)"
    compiler_id=$("$cc" --version | head -1)
    ;;
esac

# cmake_build SRC DEST [DEPENDENCY_PREFIXES] -- OPTIONS...: a static Release build installed into DEST.
cmake_build() {
    local src=$1 dest=$2 deps=$3
    shift 4
    cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKOVRA_THIRD_PARTY_PREFIX="$deps" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dest" -DCMAKE_INSTALL_LIBDIR=lib \
        -DBUILD_SHARED_LIBS=OFF "$@" >&2
    cmake --build "$src/_build" -j "$jobs" >&2
    cmake --install "$src/_build" >&2
}

# write_pc DEST NAME VERSION CFLAGS LIBS [REQUIRES]: a pkg-config file for a library built by hand.
write_pc() {
    mkdir -p "$1/lib/pkgconfig"
    cat >"$1/lib/pkgconfig/$2.pc" <<EOF
prefix=$1
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: $2
Description: $2 (static, for $target)
Version: $3
Requires.private: ${6:-}
Cflags: -I\${includedir} $4
Libs: -L\${libdir} $5
EOF
}

# --- recipes: build_<package> SRC DEST DEPENDENCY_PREFIXES -------------------
# zlib and, from its contrib folder, minizip's unzip (Assimp reads zipped formats through it).
build_zlib() {
    local src=$1 dest=$2 o
    mkdir -p "$dest/include/minizip" "$dest/lib" "$src/_build"
    for o in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
             trees uncompr zutil; do
        "$cc" -O2 -c "$src/$o.c" -o "$src/_build/$o.o"
    done
    "$ar" rcs "$dest/lib/libz.a" "$src"/_build/*.o
    cp "$src/zlib.h" "$src/zconf.h" "$dest/include/"
    write_pc "$dest" zlib "$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")" "" "-lz"
    local mz=$src/contrib/minizip
    mkdir -p "$src/_build/minizip"
    for o in ioapi unzip zip iowin32; do
        "$cc" -O2 -I"$src" -c "$mz/$o.c" -o "$src/_build/minizip/$o.o"
    done
    "$ar" rcs "$dest/lib/libminizip.a" "$src"/_build/minizip/*.o
    cp "$mz"/{ioapi,unzip,zip,iowin32,crypt}.h "$dest/include/minizip/"
    write_pc "$dest" minizip 1.1 "-I\${includedir}/minizip" "-lminizip" zlib
}

build_glfw3() {
    cmake_build "$1" "$2" "$3" -- -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
}

# GLEW's sources come generated in the release; one file, no build system needed.
# Static use needs GLEW_STATIC in every user: the .pc file says so.
build_glew() {
    local src=$1 dest=$2
    mkdir -p "$dest/include/GL" "$dest/lib" "$src/_build"
    "$cc" -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$src/include" -c "$src/src/glew.c" -o "$src/_build/glew.o"
    "$ar" rcs "$dest/lib/libglew32.a" "$src/_build/glew.o"
    cp "$src"/include/GL/{glew,wglew}.h "$dest/include/GL/"
    write_pc "$dest" glew "${ver%-*}" "-DGLEW_STATIC -DGLEW_NO_GLU" "-lglew32 -lopengl32"
}

# utf8cpp is headers only; Assimp's Debian patches include <utf8.h> from it.
# Its binary package holds just those headers, built from the same source:
# taken from there, through the machine's own package lists (nothing installed).
unpack_utfcpp() {
    local ver=$1 dest=$2 dir=$root/sources/libutfcpp-dev_${1//[:~+]/_}
    if [ ! -f "$dir/.complete" ]; then
        mkdir -p "$dir"
        (cd "$dir" && apt-get -qq download "libutfcpp-dev=$ver" >&2 2>/dev/null) ||
            die "cannot fetch libutfcpp-dev $ver"
        touch "$dir/.complete"
    fi
    dpkg-deb -x "$dir"/libutfcpp-dev_*.deb "$dest"
}
build_utfcpp() {
    mkdir -p "$2/include"
    cp -r "$1"/usr/include/utf8cpp/* "$2/include/"
}

# GLM is headers only; its install gives the glm::glm package the native build uses.
build_glm() {
    cmake_build "$1" "$2" "$3" -- -DGLM_TEST_ENABLE=OFF -DBUILD_TESTING=OFF
}

# stb is headers only here: the programs compile the parts they use.
build_libstb() {
    mkdir -p "$2/include/stb"
    cp "$1"/*.h "$2/include/stb/"
}

# The OBJ importer alone: no exporters, tests, tools or zlib of its own.
build_assimp() {
    local src=$1 dest=$2 deps=$3 utf
    utf=$(tr ';' '\n' <<<"$deps" | grep utfcpp)
    # Debian's patch asks for Draco whatever is built, here and in Assimp's
    # installed package; only the glTF importer uses it, so an empty package
    # answers, installed beside Assimp's.
    mkdir -p "$src/_no_draco"
    echo 'set(DRACO_LIBRARIES "")' >"$src/_no_draco/dracoConfig.cmake"
    cmake_build "$src" "$dest" "$deps" -- \
        -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
        -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_NO_EXPORT=ON \
        -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
        -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF \
        -DASSIMP_BUILD_DRACO=OFF -Ddraco_DIR="$src/_no_draco" -DCMAKE_CXX_FLAGS="-I$utf/include"
    mkdir -p "$dest/lib/cmake/draco"
    cp "$src/_no_draco/dracoConfig.cmake" "$dest/lib/cmake/draco/"
}

# libmpg123 alone: this release's configure has no switch to leave out the
# player and the output and resampling libraries, so only its target is made.
build_mpg123() {
    local src=$1 dest=$2
    (cd "$src" && ./configure --host=$triplet CC="$cc" --prefix="$dest" --enable-static --disable-shared \
        --with-cpu=x86-64 --with-audio=dummy --disable-modules --disable-dependency-tracking >&2 &&
        make -j "$jobs" src/libmpg123/libmpg123.la >&2)
    mkdir -p "$dest/include" "$dest/lib/pkgconfig"
    cp "$src/src/libmpg123/.libs/libmpg123.a" "$dest/lib/"
    cp "$src/src/libmpg123/mpg123.h" "$src/src/libmpg123/fmt123.h" "$dest/include/"
    cp "$src/libmpg123.pc" "$dest/lib/pkgconfig/"
}

build_kissfft() {
    cmake_build "$1" "$2" "$3" -- -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF \
        -DKISSFFT_TOOLS=OFF -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON
}

build_tinyxml2() {
    cmake_build "$1" "$2" "$3" -- -Dtinyxml2_BUILD_TESTING=OFF
}

# --- what each target needs ----------------------------------------------------
# "source-package native-binary-package dependencies", in build order. The version is
# the installed native package's; utfcpp has no native user, so the archive's is taken.
packages_win64=(
    "zlib zlib1g-dev"
    "glfw3 libglfw3-dev"
    "glew libglew-dev"
    "utfcpp -"
    "glm libglm-dev"
    "libstb libstb-dev"
    "assimp libassimp-dev zlib,utfcpp"
    "mpg123 libmpg123-dev"
    "kissfft libkissfft-dev"
    "tinyxml2 libtinyxml2-dev"
)

# --- the private apt configuration, set up only when something must be fetched ---
apt_dir=$root/apt
apt_opts=()
apt_entries() {
    # "URI SUITE COMPONENTS..." for each deb entry of the machine's Debian archives, one-line and deb822 files.
    { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } | sed 's/#.*//' | awk '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ }
        s = $i; for (j = i + 1; j <= NF; j++) s = s " " $j; print s }'
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk 'function flush(  n, m, i, j, U, S) {
                 if (t ~ /(^| )deb( |$)/ && en != "no") { n = split(u, U, " "); m = split(s, S, " ")
                     for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print U[i], S[j], c }
                 t = u = s = c = en = "" }
             /^[ \t]*#/ { next }
             /^[ \t]*$/ { flush(); next }
             { k = tolower($1); sub(/^[^:]*:[ \t]*/, "")
               if (k == "types:") t = $0; else if (k == "uris:") u = $0; else if (k == "suites:") s = $0
               else if (k == "components:") c = $0; else if (k == "enabled:") en = tolower($0) }
             END { flush() }' "$f"
    done
}
apt_setup() {
    [ ${#apt_opts[@]} -eq 0 ] || return 0
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    # Debian's own archives only (their suites are Debian's codenames); other vendors publish no sources.
    apt_entries | awk '$2 ~ /^(bookworm|trixie|bullseye|sid|stable|testing|unstable)/' | sort -u |
        sed 's|^|deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] |' >"$apt_dir/sources.list"
    [ -s "$apt_dir/sources.list" ] || die "no Debian archive in this machine's apt sources"
    apt_opts=(-o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
              -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
    log "updating the private source lists ($(wc -l <"$apt_dir/sources.list") archives)"
    apt-get "${apt_opts[@]}" -qq update >&2
}

# fetch SOURCE VERSION DIR: the .dsc and its files into DIR.
fetch() {
    local pkg=$1 ver=$2 dir=$3 list
    [ -f "$dir/.complete" ] && return 0
    apt_setup
    mkdir -p "$dir"
    log "fetching $pkg $ver"
    if (cd "$dir" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$ver" >&2 2>/dev/null); then
        touch "$dir/.complete"; return 0
    fi
    # An archive can lack one of the files (a mirror without an upstream signature):
    # ask each archive alone for the whole set.
    while read -r list; do
        [ -n "$list" ] || continue
        echo "$list" >"$apt_dir/one.list"
        if (cd "$dir" && apt-get "${apt_opts[@]}" -o Dir::Etc::sourcelist="$apt_dir/one.list" -qq \
                source --download-only "$pkg=$ver" >&2 2>/dev/null); then
            touch "$dir/.complete"; return 0
        fi
    done <"$apt_dir/sources.list"
    # An archive can list a revision whose files its mirror does not serve (a
    # security update, seen here): the same upstream release at the newest
    # revision that can be fetched stands in for it, and the log says so.
    local other
    for other in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -urV); do
        [ "$other" != "$ver" ] && [ "${other%-*}" = "${ver%-*}" ] || continue
        if (cd "$dir" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$other" >&2 2>/dev/null); then
            log "the archive serves no files of $pkg $ver: built from $other, the same upstream release"
            touch "$dir/.complete"; return 0
        fi
    done
    die "cannot fetch the source of $pkg $ver"
}

version_of() {
    local pkg=$1 native=$2
    if [ "$native" != - ]; then
        dpkg-query -W -f '${source:Version}' "$native" 2>/dev/null ||
            die "$native is not installed (scripts/install-deps.sh installs it): its version picks the source"
    else
        # No native user: the version this machine's Debian release ships.
        apt-cache policy "lib$pkg-dev" | sed -n 's/^ *Candidate: //p' | grep -v '(none)' ||
            die "no lib$pkg-dev in this machine's package lists"
    fi
}

# Everything a recipe's result depends on besides the source: the recipe, the
# helpers it calls, the compiler and the toolchain file.
recipe_hash() {
    { declare -f "build_$1" cmake_build write_pc; echo "$compiler_id"; cat "$toolchain"; echo "$2"; } |
        sha256sum | cut -c1-10
}

list=packages_$target[@]
declare -A prefix_of
prefixes=()
for entry in "${!list}"; do
    read -r pkg native deps <<<"$entry"
    ver=$(version_of "$pkg" "$native")
    dep_prefixes=""
    for d in ${deps//,/ }; do dep_prefixes+="${dep_prefixes:+;}${prefix_of[$d]}"; done
    safe_ver=${ver//[:~+]/_}
    dest=$top/$pkg-$safe_ver-$(recipe_hash "$pkg" "$dep_prefixes")
    prefix_of[$pkg]=$dest
    prefixes+=("$dest")
    [ -f "$dest/.stamp" ] && continue

    work=$top/.work-$pkg
    rm -rf "$work" "$dest"
    mkdir -p "$work"
    log "unpacking $pkg $ver"
    if declare -F "unpack_$pkg" >/dev/null; then
        "unpack_$pkg" "$ver" "$work/src"
    else
        src_dir=$root/sources/${pkg}_$safe_ver
        fetch "$pkg" "$ver" "$src_dir"
        # Unpacked with the Debian patches applied; the archive's signatures were checked by apt.
        dpkg-source --no-check -q -x "$(ls "$src_dir"/*.dsc)" "$work/src" >&2
    fi
    log "building $pkg $ver for $target"
    start=$SECONDS
    "build_$pkg" "$work/src" "$dest" "$dep_prefixes"
    echo "$pkg $ver built for $target in $((SECONDS - start)) s" >"$dest/.stamp"
    log "$(cat "$dest/.stamp")"
    rm -rf "$work"
done

# One prefix for CMake holding them all (hard links: no copy), keyed by the set.
combined=$top/prefix-$(printf '%s\n' "${prefixes[@]}" | sha256sum | cut -c1-10)
if [ ! -f "$combined/.stamp" ]; then
    rm -rf "$combined" "$combined.tmp"
    mkdir -p "$combined.tmp"
    for p in "${prefixes[@]}"; do
        cp -al "$p/." "$combined.tmp/" 2>/dev/null || cp -a "$p/." "$combined.tmp/"
    done
    rm -f "$combined.tmp/.stamp"  # a link to the last package's own
    printf '%s\n' "${prefixes[@]}" >"$combined.tmp/.stamp"
    mv "$combined.tmp" "$combined"
fi
echo "$combined"
