#!/usr/bin/env bash
# Proves that the benchmark runs end to end: one round on a small input, every
# output compared with the input. Timings of such a run mean nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
args=(--size 8M --piece 1M --runs 1 --rss-sizes 4M)
# The plain build of the test run is good enough to prove the script works.
if [ -x "$top/build-test-plain/vum" ]; then
  args+=(--vum "$top/build-test-plain/vum")
fi
bash "$top/bench/run.sh" "${args[@]}" >/dev/null
echo "bench-smoke: the benchmark ran and every output matched its input"
