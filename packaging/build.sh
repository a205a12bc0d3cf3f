#!/usr/bin/env bash
# Builds the three downloads of the CMake project's version into
# build-package/, and SHA256SUMS for them:
#
#   primer-first-run_<version>_<arch>.deb               the Debian package (CPack)
#   primer-first-run-<version>-linux-<machine>.tar.gz   suite and stand-in, linked statically
#   primer-first-run-<version>-windows-x86_64.zip       the same, from the Windows build
#
# Built twice from one commit, in any two folders, the files are the same
# byte for byte: times come from SOURCE_DATE_EPOCH (the commit's time
# unless set), the presets map build paths out of the binaries, and the
# archives hold their entries in name order, owned by root. The Windows
# executables come from build-windows/, which `./dev.sh test-windows`
# leaves built; anything missing there is built now.
#
#   ./dev.sh package   (or bash packaging/build.sh); prints the paths of the four files
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/need_packages.sh
need_packages base package windows

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "packaging: not a git checkout; set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
# Permissions of what gets installed and packed do not depend on the caller.
umask 022

OUT=build-package
configure_preset package
build_preset package
configure_preset package-static
build_preset package-static
configure_preset windows
build_preset windows primer_first_run pfr_vyrn

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$OUT/CMakeCache.txt")
rm -f "$OUT"/primer-first-run[-_]* "$OUT/SHA256SUMS"
cpack --preset package >&2
deb=$(cd "$OUT" && ls primer-first-run_"$version"_*.deb)

stage=$OUT/archive-stage
rm -rf "$stage"

# stage_files DIR FILE...: copies into the archive's folder DIR, the
# executables stripped by STRIP, with fixed permissions.
stage_files() {
  local dir=$stage/$1
  shift
  mkdir -p "$dir"
  local file
  for file in "$@"; do
    if [[ $file == */bin/* ]]; then
      "$STRIP" -o "$dir/${file##*/}" "$file"
      chmod 0755 "$dir/${file##*/}"
    else
      install -m 0644 "$file" "$dir/"
    fi
  done
}

linux=primer-first-run-$version-linux-$(uname -m)
STRIP=strip stage_files "$linux" build-package-static/bin/primer_first_run build-package-static/bin/vyrn \
  "$OUT/packaging/primer_first_run.1" README.md LICENSE
windows=primer-first-run-$version-windows-x86_64
STRIP=x86_64-w64-mingw32-strip stage_files "$windows" build-windows/bin/primer_first_run.exe \
  build-windows/bin/vyrn.exe README.md LICENSE

# Every entry stamped with the commit's time; zip writes local time, so UTC.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner --format=gnu \
  -C "$stage" -cf - "$linux" | gzip -9n >"$OUT/$linux.tar.gz"
(cd "$stage" && find "$windows" | LC_ALL=C sort | TZ=UTC zip -X -q -@ "../$windows.zip")

(cd "$OUT" && sha256sum "$deb" "$linux.tar.gz" "$windows.zip" >SHA256SUMS)
for file in "$deb" "$linux.tar.gz" "$windows.zip" SHA256SUMS; do
  echo "$OUT/$file"
done
