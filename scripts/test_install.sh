#!/usr/bin/env bash
# Checks the installation and the .deb as their users meet them:
# - a build for /usr (build-package, without tests and benchmarks) is installed with
#   `cmake --install` into a scratch prefix, and a project outside the tree
#   (scripts/install_consumer) finds Nerix there, links Nerix::base, packs and unpacks LZW8,
#   and has no Qt among its libraries; the same through pkg-config;
# - CPack makes the .deb; its control data is checked (dpkg-deb --info), it is unpacked with
#   dpkg -x into a scratch root, and the programs start from there: every --version, and
#   nvetool renders the installed sample world; the installed desktop entries validate and the
#   world file type is known to a MIME database built from the installed definition; a
#   program on Nerix::platform builds against the unpacked tree and starts.
# Usage: scripts/test_install.sh [BUILD_DIR]  (default build-package)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-package}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nerix_install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "test_install: $*" >&2; exit 1; }

bash "$top/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DNERIX_TESTS=OFF -DNERIX_BENCHMARKS=OFF
build="$top/$dir"
version=$(sed -n 's/^#define NERIX_VERSION_STRING "\(.*\)"$/\1/p' "$build/generated/nerix_version.h")
[ -n "$version" ] || fail "no version in $build/generated/nerix_version.h"

# The installed tree, used from another CMake project and through pkg-config.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
consumer_check() {  # PREFIX LABEL
  local out="$scratch/consumer-$2"
  cmake -S "$top/scripts/install_consumer" -B "$out" -G Ninja -DCMAKE_PREFIX_PATH="$1" >/dev/null \
    || fail "$2: the consumer project does not configure against $1"
  cmake --build "$out" >/dev/null || fail "$2: the consumer project does not build"
  "$out/lzw8_roundtrip" | grep -q "^Nerix $version: " || fail "$2: the LZW8 round trip failed"
  if ldd "$out/lzw8_roundtrip" | grep -qi 'libQt'; then
    ldd "$out/lzw8_roundtrip" >&2
    fail "$2: a program on Nerix::base links Qt"
  fi
}
consumer_check "$prefix" cmake-install
libdir=$(dirname "$(find "$prefix" -name nerix.pc -print -quit)")
[ -d "$libdir" ] || fail "no nerix.pc installed"
# shellcheck disable=SC2046
g++ -o "$scratch/pc_roundtrip" "$top/scripts/install_consumer/lzw8_roundtrip.cpp" \
  $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs nerix) || fail "pkg-config build failed"
"$scratch/pc_roundtrip" | grep -q "^Nerix $version: " || fail "pkg-config: the round trip failed"

# The .deb.
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
deb="$build/nerix_${version}_amd64.deb"
[ -f "$deb" ] || deb=$(find "$build" -maxdepth 1 -name "nerix_${version}_*.deb" -print -quit)
[ -f "$deb" ] || fail "no .deb made in $build"
info=$(dpkg-deb --info "$deb")
for field in "Package: nerix" "Version: $version" "Section: graphics"; do
  grep -q "^ $field\$" <<<"$info" || fail "dpkg-deb --info lacks '$field'"
done
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for lib in libc6 libstdc++6 libqt6widgets6 libqt6multimedia6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "the package does not depend on $lib: '$depends'"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
for f in bin/nvetool bin/nveview bin/NWater bin/NFlux bin/NScope \
  share/nerix/face.pcx share/nerix/nflux.map share/nerix/sample.nve \
  share/applications/nveview.desktop share/mime/packages/nerix-world.xml \
  share/icons/hicolor/48x48/apps/nveview.png share/man/man1/nvetool.1 \
  include/nerix/persist/lzw8.h include/nerix/nerix_version.h; do
  [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"
done
for program in nvetool nveview NWater NFlux NScope; do
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/$program" --version) \
    || fail "$program --version failed"
  [ "$got" = "$program (Nerix) $version" ] || fail "$program --version printed '$got'"
done
"$usr/bin/nvetool" render "$usr/share/nerix/sample.nve" "$scratch/sample.png" --size 160x120 \
  || fail "nvetool could not render the installed sample world"
[ "$(head -c 8 "$scratch/sample.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "the render is not a PNG file"
desktop-file-validate "$usr"/share/applications/*.desktop || fail "an installed desktop file is invalid"
mkdir -p "$scratch/mime/packages"
cp "$usr/share/mime/packages/nerix-world.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >/dev/null 2>&1 || fail "the MIME definition does not load"
grep -q '^50:application/x-nerix-world:\*\.nve$' "$scratch/mime/globs2" \
  || fail "*.nve is not the world file type"
consumer_check "$usr" deb
# The Qt side of the package: a program on Nerix::platform and Nerix::engine3d starts. It writes
# its log into the folder it runs in.
cmake -S "$top/scripts/install_consumer" -B "$scratch/consumer-platform" -G Ninja \
  -DCMAKE_PREFIX_PATH="$usr" -DWITH_PLATFORM=ON >/dev/null || fail "platform: configure failed"
cmake --build "$scratch/consumer-platform" >/dev/null || fail "platform: the consumer does not build"
(cd "$scratch/consumer-platform" && QT_QPA_PLATFORM=offscreen ./entry_runs 2>/dev/null) \
  | grep -q '^entry ran$' || fail "platform: the program entry did not run its body"
echo "Install test passed ($(basename "$deb"))."
