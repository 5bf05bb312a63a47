#!/usr/bin/env bash
# The build and install a packager runs: a plain configure without GoogleTest
# (found or not, it is left out here) builds vum alone and says why the tests
# are missing; the install under DESTDIR puts each file where GNUInstallDirs
# says, and the man page passes the linter. An install into a prefix gives a
# vum that finds its help text in the data directory, also when the binary
# is copied alone elsewhere, and that takes a text beside it first.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${PACKAGING_BUILD_DIR:-$top/build-packaging}
stage=$(mktemp -d "${TMPDIR:-/tmp}/vum-stage.XXXXXX")
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vum-prefix.XXXXXX")
alone=$(mktemp -d "${TMPDIR:-/tmp}/vum-alone.XXXXXX")
trap 'rm -rf "$stage" "$prefix" "$alone"' EXIT
fail() { echo "packaging: $*" >&2; exit 1; }

log=$(cmake -S "$top" -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_INSTALL_PREFIX=/usr)
grep -q "GoogleTest not found: building vum without its tests" <<<"$log" ||
  fail "no message about the tests left out"
cmake --build "$build" -j "$(nproc)" >/dev/null
[ ! -e "$build/tests" ] || fail "test programs configured without GoogleTest"
DESTDIR="$stage" cmake --install "$build" >/dev/null

for f in usr/bin/vum usr/share/vum/vum.txt usr/share/man/man1/vum.1 usr/share/bash-completion/completions/vum \
         usr/share/zsh/site-functions/_vum; do
  [ -f "$stage/$f" ] || fail "$f not installed"
done
[ ! -e "$stage/usr/bin/vum.txt" ] || fail "the help text is installed beside the binary"
[ -x "$stage/usr/bin/vum" ] || fail "usr/bin/vum is not executable"
cmp -s "$stage/usr/share/vum/vum.txt" "$top/viewer/vum.txt" ||
  fail "usr/share/vum/vum.txt differs from viewer/vum.txt"
bash -c 'source "$1" && complete -p vum' _ "$stage/usr/share/bash-completion/completions/vum" >/dev/null ||
  fail "the installed bash completion does not complete vum"
cmp -s "$stage/usr/share/zsh/site-functions/_vum" "$top/completion/_vum" || fail "the zsh completion differs from completion/_vum"

# The installed page: clean for the linter, its version the program's, and
# the installed program finds its help text.
page="$stage/usr/share/man/man1/vum.1"
lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "man page lint: $lint"
[ -z "$lint" ] || fail "man page lint: $lint"
version=$("$stage/usr/bin/vum" --version)
grep -q "^\.TH VUM 1 [^ ]* \"$version\"" "$page" || fail "the man page does not name $version"
grep -q "^## ${version##* }\$" "$top/CHANGELOG.md" || fail "CHANGELOG.md has no section of ${version##* }"
mandoc -T ascii "$page" | sed "s/.\x08//g" | grep "^NAME" >/dev/null || fail "the man page does not render"

# Installed into a prefix, the binary finds the text in the data directory,
# where it is installed and copied alone elsewhere; a text beside it wins.
cmake -S "$top" -B "$build" -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cmake --install "$build" >/dev/null
[ -f "$prefix/share/vum/vum.txt" ] || fail "share/vum/vum.txt not installed in the prefix"
setsid -w "$prefix/bin/vum" help </dev/null | cmp -s - "$top/viewer/vum.txt" ||
  fail "the installed vum help does not write its help text"
cp "$prefix/bin/vum" "$alone/vum"
setsid -w "$alone/vum" help </dev/null | cmp -s - "$top/viewer/vum.txt" ||
  fail "a vum copied alone does not find the installed help text"
printf 'the text beside the binary\n' >"$alone/vum.txt"
[ "$(setsid -w "$alone/vum" help </dev/null)" = "the text beside the binary" ] ||
  fail "the help text beside the binary is not the one shown"
rm "$prefix/share/vum/vum.txt" "$alone/vum.txt"
set +e
err=$(setsid -w "$alone/vum" help </dev/null 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 2 ] || fail "no help text anywhere ends with $status, not 2"
grep -qF "$alone/vum.txt." <<<"$err" || fail "the missing text is not named beside the binary: $err"
echo "packaging: built without GoogleTest, installed under DESTDIR and into a prefix, man page lint clean, help text found"
