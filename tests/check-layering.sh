#!/usr/bin/env bash
# The platform layer (sys/posix/) stands below the program: nothing in it may
# include a header of the program's folders, nor the logged file operations
# and memory blocks beside it. Prints each offending include and fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bad=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(frame|console|cmdline|splitter|viewer)/|^[[:space:]]*#[[:space:]]*include[[:space:]]*"sys/[^/]+"' \
      "$top/sys/posix" || true)
if [ -n "$bad" ]; then
  echo "layering: the platform layer includes from above it:" >&2
  echo "${bad//$top\//}" >&2
  exit 1
fi
echo "layering: the platform layer includes nothing from above it"
