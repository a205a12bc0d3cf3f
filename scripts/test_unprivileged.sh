#!/usr/bin/env bash
# The whole test set once more as an unprivileged user made for it, as root
# in CI. File modes do not bind root, so as root the tests of permissions (a
# read-only home, removing a tree whose directories refuse entry) skip or
# take the easy path; here they run. The tests name their programs by
# absolute paths of the build tree, so the user builds a copy of the
# sources of its own, in its home, rather than reusing root's tree.
set -euo pipefail
cd "$(dirname "$0")/.."

user=pfr-tester
if [ "$(id -u)" -ne 0 ]; then
  echo "test_unprivileged: run as root (it makes the user $user)" >&2
  exit 2
fi
id -u "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/sh "$user"
home=$(getent passwd "$user" | cut -d: -f6)
copy=$home/primer_first_run

echo "== the tests as $user, in $copy" >&2
rm -rf "$copy"
mkdir "$copy"
tar --exclude=./.git --exclude='./build*' -cf - . | tar -xf - -C "$copy"
chown -R "$user:" "$copy"
log=$home/ctest.log
status=0
runuser -u "$user" -- env -u TMPDIR HOME="$home" sh -c 'cd "$1" && ./dev.sh test' sh "$copy" >"$log" 2>&1 ||
  status=$?
tail -n 20 "$log" >&2
if [ "$status" -ne 0 ]; then
  echo "!! the tests failed as $user; the whole log: $log" >&2
  exit "$status"
fi
# Proof that they ran: a test of permissions skips only where modes do not bind.
if grep -q 'file modes do not bind' "$copy/build/Testing/Temporary/LastTest.log"; then
  echo "!! tests of permissions were skipped as $user; see $log" >&2
  exit 1
fi
echo "   every test passed as $user, the tests of permissions included" >&2
