#!/bin/sh
# The browser's part of scripts/build-third-party.sh (which runs it for the
# target web): Assimp (OBJ importer), mpg123, KissFFT and zlib built with emcc,
# and the GLM and stb headers, from Debian 12's source packages, into the same
# cache outside the clone, keyed by the packages' versions. Prints the prefix
# (include/, lib/) on its last line. The sources
# come through an apt configuration of our own (the machine's is left alone);
# nothing of them is kept in the repository.
set -eu

target=${1:-}
case $target in
web) ;;
*) echo "usage: $0 web" >&2; exit 2 ;;
esac

cache=${KOVRA_THIRD_PARTY_DIR:-$HOME/.cache/kovra-third-party}
jobs=${JOBS:-2}
# name:version, each a Debian 12 source package.
packages="zlib:1:1.2.13.dfsg-1 mpg123:1.31.2-1+deb12u1 kissfft:131.1.0-4.1~deb12u1 assimp:5.2.5~ds0-1
glm:0.9.9.8+ds-6 libstb:0.0~git20220908.8b5f1f3+ds-1"

apt_dir=$cache/apt-web
sources_dir=$cache/sources
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$sources_dir"

# A source list of our own over Debian's archive, read through options that
# point apt at it and nowhere else.
if [ ! -f "$apt_dir/sources.list" ]; then
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" >"$apt_dir/sources.list.new"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main" >>"$apt_dir/sources.list.new"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main" >>"$apt_dir/sources.list.new"
    mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
fi
apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives" \
        -o Dir::Cache::pkgcache="" -o Dir::Cache::srcpkgcache="" -o APT::Sandbox::User=root "$@"
}

# The unpacked source tree of name at version, fetched once. Each file is
# checked against the hash in the archive's signed index; upstream signatures
# (*.asc) are left out, which some mirrors do not carry.
source_tree() {
    name=$1 version=$2
    tree=$sources_dir/$name-$(echo "$version" | tr ':' '_')
    if [ ! -d "$tree" ]; then
        [ -n "$(ls "$apt_dir/lists" | grep -v partial || true)" ] || apt_private update >&2
        work=$(mktemp -d "$sources_dir/.fetch-XXXXXX")
        apt_private source --print-uris "$name=$version" | grep "^'" | while read -r uri file size hash; do
            case $file in *.asc) continue ;; esac
            uri=$(echo "$uri" | tr -d "'")
            curl -fsS -o "$work/$file" "$uri"
            echo "${hash#SHA256:}  $work/$file" | sha256sum -c --quiet - >&2
        done
        mkdir "$work/unpacked"
        tar -xf "$(ls "$work"/*.orig.tar.* | grep -v '\.asc$' | head -1)" -C "$work/unpacked" --strip-components=1
        if ls "$work"/*.debian.tar.* >/dev/null 2>&1; then
            tar -xf "$work"/*.debian.tar.* -C "$work/unpacked"
            if [ -f "$work/unpacked/debian/patches/series" ]; then
                grep -v '^#' "$work/unpacked/debian/patches/series" | while read -r patch _; do
                    [ -n "$patch" ] && patch -d "$work/unpacked" -p1 -s <"$work/unpacked/debian/patches/$patch" >&2
                done
            fi
        fi
        mv "$work/unpacked" "$tree"
        rm -rf "$work"
    fi
    echo "$tree"
}

prefix=$cache/$target-$(echo "$packages" | md5sum | cut -c1-12)
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
# Each library is built once into the prefix; one that failed half way is built again.
mkdir -p "$prefix"
# Build folders stay until their library is built: a failed build configures again quickly.
build_root=$cache/.build-$target
mkdir -p "$build_root"

emcmake_build() { # source dir, build dir, cmake options...
    src=$1 dir=$2; shift 2
    emcmake cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="-pthread" -DCMAKE_CXX_FLAGS="-pthread" "$@" >&2
    cmake --build "$dir" -j "$jobs" >&2
    cmake --install "$dir" >&2
}

for entry in $packages; do
    name=${entry%%:*} version=${entry#*:}
    [ -f "$prefix/.built-$name" ] && continue
    tree=$(source_tree "$name" "$version")
    case $name in
    zlib)
        # Debian's tree lacks what zlib's CMake wants for Windows: its own configure, in a copy.
        rm -rf "$build_root/zlib" && cp -r "$tree" "$build_root/zlib"
        (cd "$build_root/zlib" && CFLAGS="-O2 -pthread" emconfigure ./configure --static --prefix="$prefix" >&2 &&
            emmake make -j "$jobs" libz.a >&2 && emmake make install >&2) ;;
    mpg123)
        # Its CMake port, the decoder alone; plain C (no assembly for this target).
        # Its CMake leaves out a module on systems it does not name: given here.
        echo "include(CheckTypeSize)" >"$build_root/mpg123-modules.cmake"
        # Its type probes fail under emcc: wasm32's sizes are given.
        emcmake_build "$tree/ports/cmake" "$build_root/mpg123" -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF \
            -DNETWORK=OFF -DNO_FEATURE_REPORT=OFF -DCMAKE_PROJECT_INCLUDE="$build_root/mpg123-modules.cmake" \
            -DHAVE_SIZEOF_OFF_T=TRUE -DSIZEOF_OFF_T=8 -DHAVE_SIZEOF_LONG=TRUE -DSIZEOF_LONG=4 ;;
    kissfft)
        emcmake_build "$tree" "$build_root/kissfft" -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
            -DKISSFFT_PKGCONFIG=OFF -DKISSFFT_DATATYPE=float -DKISSFFT_OPENMP=OFF ;;
    assimp)
        # Debian's patches include <utf8.h> from utfcpp (headers only, taken from
        # its binary package) and ask for Draco, which only the glTF importer
        # uses: an empty package answers.
        utf=$sources_dir/utfcpp-3.2.3-1
        if [ ! -d "$utf/usr" ]; then
            mkdir -p "$utf" && (cd "$utf" && apt-get -qq download libutfcpp-dev=3.2.3-1 >&2) &&
                dpkg-deb -x "$utf"/libutfcpp-dev_*.deb "$utf"
        fi
        mkdir -p "$build_root/no-draco"
        echo 'set(DRACO_LIBRARIES "")' >"$build_root/no-draco/dracoConfig.cmake"
        emcmake_build "$tree" "$build_root/assimp" -Ddraco_DIR="$build_root/no-draco" \
            -DCMAKE_CXX_FLAGS="-pthread -I$utf/usr/include/utf8cpp" -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_ASSIMP_TOOLS=OFF \
            -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
            -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ZLIB=OFF \
            -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
            -DASSIMP_WARNINGS_AS_ERRORS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_BUILD_DRACO=OFF \
            -DASSIMP_BUILD_M3D_IMPORTER=OFF -DASSIMP_BUILD_M3D_EXPORTER=OFF ;;
    glm) # headers only
        mkdir -p "$prefix/include" && cp -r "$tree/glm" "$prefix/include/glm" ;;
    libstb) # headers only, where Debian puts them
        mkdir -p "$prefix/include/stb" && cp "$tree"/stb_*.h "$prefix/include/stb/" ;;
    esac
    touch "$prefix/.built-$name"
    rm -rf "${build_root:?}/$name"
done
touch "$prefix/.complete"
echo "$prefix"
