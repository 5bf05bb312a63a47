#!/usr/bin/env bash
# Installs the Debian packages that building vum and running its tests need,
# those that are missing only. The one list of them is below: add a package
# there, with the test that uses it.
set -euo pipefail

need=(
  cmake make g++ pkg-config   # the build
  libgtest-dev                # unit, end-to-end and screen tests
  libvterm-dev                # screen tests: the terminal emulator
  libssl-dev                  # the build: SHA-256 of the sums files (/K) from libcrypto
  clang libclang-rt-dev       # fuzz targets: clang and libFuzzer
  mandoc                      # the man page's lint
  coreutils util-linux bsdutils  # truncate, setsid, prlimit; script (benchmark)
  strace                      # the per-piece system call tests
  btrfs-progs xfsprogs        # benchmark: the btrfs and XFS images
  dash bash busybox mksh posh yash  # the re-join script run by each shell
  zsh                         # the zsh completion's screen test
)

missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "== installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" </dev/null
