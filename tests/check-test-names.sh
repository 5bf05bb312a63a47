#!/usr/bin/env bash
# Every test that ctest runs names its case in words and fits a ctest line of
# 120 columns: no memory dump of a parameter in a name, at most 76 characters
# (ctest adds 44 around the longest name).
#   bash tests/check-test-names.sh BUILD_DIR
set -euo pipefail
build=$1
names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "test names: no test found in $build" >&2; exit 1; }
bad=$(awk 'length($0) > 76 || /byte object|GetParam|\/[0-9]+$/' <<<"$names")
if [ -n "$bad" ]; then
  echo "test names: too long, or not in words:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "test names: $(wc -l <<<"$names") names, each in words and at most 76 characters"
