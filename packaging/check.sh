#!/usr/bin/env bash
# Builds the downloads (packaging/build.sh) and checks them as a user meets
# them:
#   - lintian finds no error and no warning in the Debian package;
#   - each archive, unpacked into a fresh folder, passes all of the cases
#     against the stand-in beside the suite, named and found (the zip under
#     wine, in the prefix that WINEPREFIX names);
#   - a failing case names its check from the source root
#     (suite/primer_cases.cc:N), and no download holds this checkout's path;
#   - in CI (CI=true, as root, on a machine of its own): apt installs the
#     package, it passes against its stand-in, and apt removes it again;
#   - a build from a clone of this commit, in another folder, gives the same
#     SHA256SUMS.
#
#   ./dev.sh check-package   (it prepares wine first)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() {
  echo "!! $*" >&2
  exit 1
}

# How many cases the suite has: the lines of its list.
case_count=$(grep -c '^PFR_CASE(' suite/case_names.inc)

# passes_all LOG COMMAND...: runs the suite and wants every case passed.
passes_all() {
  local log=$1 status=0
  shift
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^\\[  PASSED  \\] $case_count tests\\." "$log"; then
    cat "$log" >&2
    fail "$* exited $status, wanted 0 and $case_count cases passed"
  fi
}

built=$(bash packaging/build.sh)
mapfile -t files <<<"$built"
deb=${files[0]} tgz=${files[1]} zip=${files[2]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== lintian $deb" >&2
lintian --fail-on error,warning "$deb" >&2

echo "== $tgz, unpacked into a fresh folder" >&2
mkdir "$work/linux"
tar -xzf "$tgz" -C "$work/linux"
linux=$(echo "$work"/linux/*)
for exe in primer_first_run vyrn; do
  file -b "$linux/$exe" | grep -q 'statically linked' || fail "$exe in $tgz is not statically linked"
done
(cd "$linux" && passes_all "$work/linux-named.log" env BIN_EXE_vyrn=./vyrn ./primer_first_run)
(cd "$linux" && passes_all "$work/linux-beside.log" env -u BIN_EXE_vyrn ./primer_first_run)

# A vyrn that always fails fails every case, each at a check in the cases'
# source, named from the source root.
status=0
BIN_EXE_vyrn=/bin/false "$linux/primer_first_run" >"$work/linux-false.log" 2>&1 || status=$?
[ "$status" -eq 101 ] || fail "against /bin/false the suite exited $status, not 101"
grep -q '^suite/primer_cases\.cc:[0-9]*: Failure' "$work/linux-false.log" ||
  fail "failures do not name suite/primer_cases.cc:N: $(grep -m1 ': Failure' "$work/linux-false.log")"

echo "== $zip, unpacked into a fresh folder, under wine" >&2
mkdir "$work/windows"
unzip -q "$zip" -d "$work/windows"
windows=$(echo "$work"/windows/*)
(cd "$windows" && passes_all "$work/windows.log" env -u BIN_EXE_vyrn \
  "$root/scripts/wine_run.sh" "$WINEPREFIX" ./primer_first_run.exe)

echo "== no build path in any download" >&2
dpkg-deb -x "$deb" "$work/deb"
for tree in "$work/deb" "$linux" "$windows"; do
  if grep -rlF "$PWD" "$tree" >&2; then
    fail "these files hold the build path $PWD"
  fi
done

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  echo "== apt-get install $deb" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq "$PWD/$deb" >&2
  status=0
  (passes_all "$work/installed.log" env BIN_EXE_vyrn=/usr/libexec/primer_first_run/vyrn primer_first_run) ||
    status=$?
  apt-get remove -y -qq primer-first-run >&2
  [ "$status" -eq 0 ] || exit "$status"
else
  echo "== not CI as root: the system is left as it is, without installing the package" >&2
fi

echo "== a second build, from a clone in another folder" >&2
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  fail "uncommitted changes: the clone would build another tree; commit them first"
git clone -q --no-checkout "$PWD" "$work/clone"
git -C "$work/clone" checkout -q "$(git rev-parse HEAD)"
(cd "$work/clone" && bash packaging/build.sh >/dev/null)
if ! diff -u build-package/SHA256SUMS "$work/clone/build-package/SHA256SUMS" >&2; then
  fail "two builds of $(git rev-parse --short HEAD) differ"
fi
echo "downloads: lintian clean, each passes where it is unpacked, the same when built again" >&2
