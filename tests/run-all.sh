#!/usr/bin/env bash
# Installs what the tests need, builds vum twice (a plain build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test of both.
# Fails when any step or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash "$top/tests/install-deps.sh"

jobs=$(nproc)
status=0
bash "$top/tests/check-layering.sh" || status=1
for cfg in plain asan; do
  echo "== $cfg build"
  cmake --preset "$cfg" >/dev/null
  cmake --build --preset "$cfg" -j "$jobs"
  [ "$cfg" = plain ] && { bash "$top/tests/check-test-names.sh" "$top/build-test-$cfg" || status=1; }
  echo "== $cfg tests"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if ! ctest --preset "$cfg" -j "$jobs" --timeout 900; then
    status=1
  fi
done

# Extra suites that are not ctest programs (packaging, benchmark smoke run,
# fuzzing) hook in here.
for extra in "$top"/tests/extra/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra" || status=1
done

if [ $status -ne 0 ]; then
  echo "== FAILED"
else
  echo "== all tests passed"
fi
exit $status
