#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays each committed corpus, then
# fuzzes each target for FUZZ_SECONDS seconds (default 30). Fails on any crash,
# leak or sanitizer report; the input that caused it is kept in the directory
# printed at the end, to be turned into a corpus file or a regression test.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${FUZZ_SECONDS:-30}
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
targets=(fuzzCommandLine fuzzListFile fuzzDecimal fuzzPieceMask)

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is not installed" >&2
  exit 1
fi
cmake --preset fuzz -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vumfuzz-run.XXXXXX")
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
for t in "${targets[@]}"; do
  corpus="$top/tests/fuzz/corpus/$t"
  mkdir -p "$work/$t"
  # Without a terminal (setsid): the program's questions and screen calls take
  # their no-console paths. -close_fd_mask=3 sends the program's messages to
  # /dev/null while the fuzzer's own reports still reach standard error.
  run=(setsid -w "$build/$t" -close_fd_mask=3 -artifact_prefix="$work/$t/" -timeout=10 -rss_limit_mb=2048)
  if ! "${run[@]}" -runs=0 "$corpus" >"$work/$t.replay.log" 2>&1; then
    echo "fuzz: $t fails on its committed corpus:" >&2
    tail -40 "$work/$t.replay.log" >&2
    status=1
    continue
  fi
  mkdir -p "$work/$t/corpus"
  if "${run[@]}" -max_total_time="$seconds" -print_final_stats=0 \
       "$work/$t/corpus" "$corpus" >"$work/$t.log" 2>&1; then
    echo "fuzz: $t: no crash in ${seconds}s ($(grep -o 'cov: [0-9]*' "$work/$t.log" | tail -1))"
  else
    echo "fuzz: $t crashed:" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|runtime error' "$work/$t.log" | head -20 >&2
    status=1
  fi
done
if [ $status -ne 0 ]; then
  keep=1
  echo "fuzz: logs and crashing inputs kept in $work" >&2
fi
exit $status
