#!/usr/bin/env bash
# Builds the Windows (mingw-w64) static libraries the core, the commands and the report and
# map libraries need, from Debian's own source packages, into a private sysroot inside the
# build tree (build/windows-deps). A private apt list is used, so the system's sources stay
# untouched. Nothing is fetched from anywhere but the Debian mirror the machine already uses.
# Safe to run again: each library is built once, then skipped while its stamp is there.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
root=$top/build/windows-deps
work=$top/build/windows-deps-src
prefix=$root
jobs=$(nproc)
triple=x86_64-w64-mingw32
mkdir -p "$work/apt/lists/partial" "$prefix"

# The mirror the machine's own apt sources name, with deb-src lines for bookworm.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
security=$(sed -n 's/^URIs: *\(http[^ ]*debian-security\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
security=${security:-http://deb.debian.org/debian-security}
cat >"$work/apt/sources.list" <<LIST
deb-src $mirror bookworm main
deb-src $mirror bookworm-updates main
deb-src $security bookworm-security main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$work/apt/lists" -o Debug::NoLocking=1)
if [ ! -f "$work/apt/updated" ]; then
  apt-get -qq "${apt_opts[@]}" update
  touch "$work/apt/updated"
fi

# Unpacks the upstream tarball of a Debian source package into $work/NAME and prints the
# folder. Takes the version the mirror serves; when one of its files is missing there, falls
# back to the version of the installed binary package (the host's library of the same name).
fetch() {
  local src=$1 fallback_pkg=$2 dir=$work/$1
  if [ -d "$dir/tree" ]; then echo "$dir/tree"; return; fi
  mkdir -p "$dir" && cd "$dir"
  if ! apt-get -qq "${apt_opts[@]}" source --download-only "$src" >/dev/null 2>&1; then
    local version
    version=$(dpkg-query -W -f='${source:Version}' "$fallback_pkg" 2>/dev/null || true)
    [ -n "$version" ] && apt-get -qq "${apt_opts[@]}" source --download-only "$src=$version" >/dev/null 2>&1 || true
  fi
  local orig
  orig=$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | grep -v -- '-ft2' | head -1)
  [ -n "$orig" ] || { echo "no source for $src" >&2; exit 1; }
  mkdir -p tree && tar -xf "$orig" -C tree --strip-components=1
  cd "$top"
  echo "$dir/tree"
}

stamp() { [ -f "$prefix/.built-$1" ]; }
done_() { touch "$prefix/.built-$1"; }

cmake_build() {  # cmake_build NAME SRC [cmake args...]
  local name=$1 src=$2; shift 2
  cmake -S "$src" -B "$work/$name/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DGAS_WINDOWS_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >/dev/null
  cmake --build "$work/$name/build" -j "$jobs" >/dev/null
  cmake --install "$work/$name/build" >/dev/null
}

# zlib comes ready-built from Debian (libz-mingw-w64-dev); it is copied so one prefix has all.
if ! stamp zlib; then
  mkdir -p "$prefix/lib" "$prefix/include"
  cp /usr/$triple/lib/libz.a "$prefix/lib/"
  cp /usr/$triple/include/zlib.h /usr/$triple/include/zconf.h "$prefix/include/"
  done_ zlib
fi

# nlohmann-json is header-only and the same on every architecture: its headers and CMake files
# are copied into the prefix, so no host include folder reaches the Windows compiler.
if ! stamp nlohmann; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  done_ nlohmann
fi

if ! stamp fmt; then
  src=$(fetch fmtlib libfmt-dev)
  cmake_build fmt "$src" -DFMT_TEST=OFF -DFMT_DOC=OFF
  done_ fmt
fi

if ! stamp googletest; then
  cmake_build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
  done_ googletest
fi

if ! stamp openssl; then
  src=$(fetch openssl libssl-dev)
  (cd "$src" && ./Configure mingw64 no-shared no-module no-engine no-legacy no-tests \
     --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib \
     CC=gcc-posix CXX=g++-posix >/dev/null && make -j "$jobs" build_libs >/dev/null && make install_dev >/dev/null)
  done_ openssl
fi

if ! stamp libzip; then
  src=$(fetch libzip libzip-dev)
  cmake_build libzip "$src" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_WINDOWS_CRYPTO=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_USE_STATIC_LIBS=ON
  # pkg-config leaves out the Windows system libraries a static libzip needs.
  sed -i 's/^Libs: \(.*\)$/Libs: \1 -lbcrypt -ladvapi32/' "$prefix/lib/pkgconfig/libzip.pc"
  done_ libzip
fi

if ! stamp freetype; then
  src=$(fetch freetype libfreetype-dev)
  cmake_build freetype "$src" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
  done_ freetype
fi

# The certificate's pictures are decoded by libjpeg-turbo; its SIMD code needs NASM.
if ! stamp libjpeg-turbo; then
  src=$(fetch libjpeg-turbo libjpeg62-turbo-dev)
  cmake_build libjpeg-turbo "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD="$(command -v nasm >/dev/null 2>&1 && echo ON || echo OFF)"
  done_ libjpeg-turbo
fi

if ! stamp curl; then
  src=$(fetch curl libcurl4-openssl-dev)
  cmake_build curl "$src" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DUSE_LIBIDN2=OFF -DENABLE_UNICODE=ON -DBUILD_TESTING=OFF -DCURL_STATICLIB=ON -DHTTP_ONLY=ON
  done_ curl
fi

echo "Windows dependencies in $prefix"
