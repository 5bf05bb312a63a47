#!/usr/bin/env bash
# Proves that the benchmark runs end to end: one round on a small input, on
# the file system of the temporary directory and on a tmpfs, a btrfs and an
# XFS made for the run (each skipped with a message where it cannot be made),
# every output compared with the input. Timings of such a run mean nothing.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
args=(--size 8M --piece 1M --runs 1 --rss-sizes 4M --many 1M --many-pieces 100
      --fs dir,tmpfs,btrfs,xfs)
# The plain build of the test run is good enough to prove the script works.
if [ -x "$top/build-test-plain/vum" ]; then
  args+=(--vum "$top/build-test-plain/vum")
fi
bash "$top/bench/run.sh" "${args[@]}" >/dev/null
echo "bench-smoke: the benchmark ran and every output matched its input"
