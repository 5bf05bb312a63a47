#!/usr/bin/env bash
# Installs what the tests need, builds vum twice (a plain build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test of both.
# Fails when any step or any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

need=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev libssl-dev
      clang libclang-rt-14-dev coreutils util-linux)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
fi

jobs=$(nproc)
status=0
bash "$top/tests/check-layering.sh" || status=1
for cfg in plain asan; do
  dir="$top/build-test-$cfg"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$cfg" = asan ] && flags+=(-DVUM_SANITIZE=ON)
  echo "== $cfg build"
  cmake -S "$top" -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $cfg tests"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 900; then
    status=1
  fi
done

# Extra suites that are not ctest programs (benchmark smoke run, fuzzing)
# hook in here.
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
