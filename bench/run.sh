#!/usr/bin/env bash
# Times vum against the system's split, cat, cp and dd on one input file, with
# a warm page cache, and checks that its peak memory does not grow with the
# file.
#
#   bash bench/run.sh [--size 2G] [--runs 11] [--dir DIR] [--piece 100M]
#                     [--fs dir,tmpfs,btrfs,xfs] [--many 1G] [--many-pieces N]
#                     [--many-runs N] [--rss-sizes 256M,4G] [--vum PATH]
#                     [--report FILE]
#                     [--no-pty] [--keep] [--no-warm]
#
#   --size       input size for the timed runs (suffix K, M, G: binary units)
#   --runs       rounds; every round runs each command once, the two commands
#                of a pair back to back, their order swapped every round
#   --dir        the input and outputs are made in a new directory under DIR
#                (default: $TMPDIR or /tmp), so on DIR's file system
#   --piece      piece size of the split by size and of the aligned join
#                (default 100M); the unaligned join takes the 20 pieces of
#                split -n 20
#   --fs         the file systems to run on, one report section each (default
#                dir): dir is DIR's own; tmpfs, btrfs and xfs are made for the
#                run in a private mount namespace (a tmpfs, or a loop image
#                file in DIR), mkfs.btrfs and mkfs.xfs installed with apt-get
#                when missing; one that cannot be made is skipped with a
#                message
#   --many       input size of the per-piece cost row, split into
#                --many-pieces pieces (default 99998) by vum and GNU split, on
#                dir and tmpfs only ("" for none; default 1G); with the /K
#                pairs also split with and without /K and joined with and
#                without /K (the cost of /K on those small pieces)
#   --many-runs  rounds of the per-piece rows (default: --runs)
#   --rss-sizes  further input sizes at which one split and one join are run
#                only to read vum's peak resident memory ("" for none)
#   --vum        the vum binary to time (default: a Release build made in
#                build-bench/ of the source tree, rebuilt when sources changed)
#   --report     also write the report (Markdown) to FILE
#   --no-pty     leave out the progress bar pair on a pseudo-terminal
#   --keep       keep the work directory
#   --no-warm    do not warm the memory before each command (see below)
#   --sums-only  only the pairs with and without /K (SHA-256 sums) and the
#                machine's hashing speed
#   --no-sums    leave out the pairs with and without /K
#   --streams-only  only the pairs of streams: a split of a pipe (S:size -)
#                against split reading a pipe, a join into a pipe (J:-)
#                against cat, and both with /K against without
#   --no-streams leave out the pairs of streams
#
# Every command runs in a new session without a terminal, standard input from
# /dev/null. Outputs are removed and the disk synced between commands, outside
# the timing. Right before each command, memory as large as the input (and
# 256 MiB) is taken, written and given back (benchTool warm), so that every
# command finds the pages it allocates ready: a virtual machine that gives
# free pages back to its host makes the first command after a pause pay for
# them, whichever it is. The round 1 outputs are compared with the input byte
# for byte. Both joins are also made by piecesModel --join (bench/
# piecesModel.cpp: the calls each check of the join needs, no more, linked as
# vum is), the floor a join with its checks can reach.
# Exit status: 0 when every command ran and produced correct output (the
# performance targets are reported, not enforced; a skipped file system is
# not a failure), 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cmdline="bash bench/run.sh $*"

size=2G
runs=11
parent=${TMPDIR:-/tmp}
piece=100M
fs_list=dir
many=1G
many_pieces=99998
many_runs=""
rss_sizes=256M,4G
vum=""
report=""
use_pty=1
keep=0
warm=1
in_fs=""   # set in the run that works on one made file system
sums_only=0
no_sums=0
streams_only=0
no_streams=0

die() { echo "bench: $*" >&2; exit 1; }

while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    --piece) piece=$2; shift 2 ;;
    --fs) fs_list=$2; shift 2 ;;
    --many) many=$2; shift 2 ;;
    --many-pieces) many_pieces=$2; shift 2 ;;
    --many-runs) many_runs=$2; shift 2 ;;
    --rss-sizes) rss_sizes=$2; shift 2 ;;
    --vum) vum=$2; shift 2 ;;
    --report) report=$2; shift 2 ;;
    --no-pty) use_pty=0; shift ;;
    --keep) keep=1; shift ;;
    --no-warm) warm=0; shift ;;
    --in-fs) in_fs=$2; shift 2 ;;
    --cmdline) cmdline=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    --sums-only) sums_only=1; shift ;;
    --streams-only) streams_only=1; shift ;;
    --no-streams) no_streams=1; shift ;;
    --no-sums) no_sums=1; shift ;;
    *) die "unknown argument: $1" ;;
  esac
done

# "2G" -> 2147483648; K, M, G (optionally followed by i or iB) are binary.
to_bytes() {
  local v=$1 n u
  n=${v%%[!0-9]*}
  u=${v#"$n"}
  [ -n "$n" ] || die "not a size: $v"
  case "$u" in
    ""|B) echo "$n" ;;
    K|Ki|KiB|k) echo $((n * 1024)) ;;
    M|Mi|MiB|m) echo $((n * 1024 * 1024)) ;;
    G|Gi|GiB|g) echo $((n * 1024 * 1024 * 1024)) ;;
    *) die "not a size: $v" ;;
  esac
}
human() { awk -v b="$1" 'BEGIN { if (b >= 1073741824) printf "%.3g GiB", b/1073741824;
  else if (b >= 1048576) printf "%.3g MiB", b/1048576; else printf "%d bytes", b }'; }

cb_size=$(to_bytes "$size")
cb_piece=$(to_bytes "$piece")
cb_many=0
[ -n "$many" ] && cb_many=$(to_bytes "$many")
[ "$runs" -ge 1 ] || die "--runs must be at least 1"
[ -n "$many_runs" ] || many_runs=$runs
[ "$many_runs" -ge 1 ] || die "--many-runs must be at least 1"
[ "$cb_size" -gt "$cb_piece" ] || die "--size must be larger than --piece"
[ "$cb_size" -ge 20 ] || die "--size must be at least 20 bytes"
[ "$many_pieces" -ge 2 ] && [ "$many_pieces" -le 99998 ] || die "--many-pieces must be 2 to 99998"
[ "$cb_many" = 0 ] || [ "$cb_many" -ge "$many_pieces" ] || die "--many must be at least --many-pieces bytes"
command -v script >/dev/null || use_pty=0

# --- tools -------------------------------------------------------------------
bdir="$top/build-bench"
targets=(benchTool piecesModel)
[ -n "$vum" ] || targets+=(vum)
[ "$no_sums" = 1 ] && [ "$no_streams" = 1 ] || targets+=(hashFloor)
echo "== building ${targets[*]} (Release) in build-bench/" >&2
cmake -S "$top" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$bdir" -j "$(nproc)" --target "${targets[@]}" >/dev/null
tool="$bdir/benchTool"
model="$bdir/piecesModel"
floor="$bdir/hashFloor"
[ -n "$vum" ] || vum="$bdir/vum"
[ -x "$vum" ] || die "no vum binary at $vum"
vum=$(cd "$(dirname "$vum")" && pwd)/$(basename "$vum")
mkdir -p "$parent"
parent=$(cd "$parent" && pwd)

# --- one run per file system ---------------------------------------------
# Each file system gets a run of this script of its own; the made ones run in
# a private mount namespace, so that their mounts vanish with the run.
if [ -z "$in_fs" ]; then
  parts=$(mktemp -d "$parent/vum-bench-report.XXXXXX")
  trap 'rm -rf "$parts"' EXIT
  status=0
  IFS=, read -r -a fs_names <<<"$fs_list"
  for fs in "${fs_names[@]}"; do
    [ -n "$fs" ] || continue
    case "$fs" in dir|tmpfs|btrfs|xfs) ;; *) die "unknown file system for --fs: $fs" ;; esac
    echo "== file system: $fs" >&2
    sub=(--size "$size" --runs "$runs" --dir "$parent" --piece "$piece" --many "$many"
         --many-pieces "$many_pieces" --many-runs "$many_runs" --rss-sizes "$rss_sizes" --vum "$vum"
         --report "$parts/$fs.md" --in-fs "$fs" --cmdline "$cmdline")
    [ "$use_pty" = 1 ] || sub+=(--no-pty)
    [ "$keep" = 1 ] && sub+=(--keep)
    [ "$warm" = 1 ] || sub+=(--no-warm)
    [ "$sums_only" = 1 ] && sub+=(--sums-only)
    [ "$streams_only" = 1 ] && sub+=(--streams-only)
    [ "$no_streams" = 1 ] && sub+=(--no-streams)
    [ "$no_sums" = 1 ] && sub+=(--no-sums)
    if [ "$fs" = dir ]; then
      bash "$0" "${sub[@]}" >/dev/null || status=1
    elif ! unshare --mount --propagation private true 2>/dev/null; then
      echo "bench: skipped $fs: no private mount namespace here (unshare --mount)" >&2
      printf '### %s: skipped\n\nNo private mount namespace could be made (unshare --mount).\n' \
        "$fs" >"$parts/$fs.md"
    else
      unshare --mount --propagation private bash "$0" "${sub[@]}" >/dev/null || status=1
    fi
    [ -f "$parts/$fs.md" ] && { cat "$parts/$fs.md"; echo; }
  done
  if [ -n "$report" ]; then
    for fs in "${fs_names[@]}"; do
      [ -f "$parts/$fs.md" ] && { cat "$parts/$fs.md"; echo; }
    done >"$report"
  fi
  exit $status
fi

# --- sizes and room --------------------------------------------------------
largest=$cb_size
IFS=, read -r -a rss_list <<<"$rss_sizes"
for s in "${rss_list[@]}"; do
  [ -n "$s" ] || continue
  b=$(to_bytes "$s")
  [ "$b" -gt "$largest" ] && largest=$b
done
# Timed rounds: the input, two sets of pieces and one output. The per-piece
# rows: their input and pieces, each piece taking at least a few blocks.
[ "$in_fs" = dir ] || [ "$in_fs" = tmpfs ] || cb_many=0
need=$((4 * cb_size))
[ $((3 * largest)) -gt "$need" ] && need=$((3 * largest))
many_need=$((cb_size + 2 * cb_many + many_pieces * 16384))
[ "$cb_many" -gt 0 ] && [ "$many_need" -gt "$need" ] && need=$many_need
need=$((need + 64 * 1024 * 1024))
[ "$no_sums" = 1 ] || need=$((need + 2 * 20000 * 8192))   # the one-byte pieces of the /K rows: a page each
# A stream's split asks for a whole piece's room before its last piece.
[ "$no_streams" = 1 ] || need=$((need + cb_piece))

# skip REASON: the report says why this file system was left out.
skip() {
  echo "bench: skipped $in_fs: $1" >&2
  [ -n "$report" ] && printf '### %s: skipped\n\n%s.\n' "$in_fs" "$1" >"$report"
  exit 0
}

# need_tool PROGRAM PACKAGE: installs the package when the program is missing.
need_tool() {
  command -v "$1" >/dev/null && return 0
  echo "== installing $2" >&2
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
      -o DPkg::Lock::Timeout=300 "$2"; } </dev/null >&2 || return 1
  command -v "$1" >/dev/null
}

mnt=""
image=""
unmount() {
  [ -n "$mnt" ] || return 0
  umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null || true
  rmdir "$mnt" 2>/dev/null || true
  [ -n "$image" ] && rm -f "$image"
  mnt=""
}
if [ "$in_fs" != dir ]; then
  mnt=$(mktemp -d "$parent/vum-bench-$in_fs.XXXXXX")
  trap unmount EXIT
  case "$in_fs" in
    tmpfs)
      mount -t tmpfs -o "size=$need" vum-bench "$mnt" 2>/dev/null ||
        skip "a tmpfs could not be mounted"
      ;;
    btrfs|xfs)
      mkfs=mkfs.$in_fs
      pkg=btrfs-progs
      [ "$in_fs" = xfs ] && pkg=xfsprogs
      need_tool "$mkfs" "$pkg" || skip "$mkfs is missing and $pkg could not be installed"
      # Room for the metadata, and above the smallest image mkfs takes.
      cb_image=$((need + need / 4 + 512 * 1024 * 1024))
      free=$(( $(stat -f -c '%a * %S' "$parent") ))
      [ "$free" -ge "$cb_image" ] || skip "$(human "$cb_image") needed for the image in $parent, $(human "$free") free"
      image="$mnt.img"
      truncate -s "$cb_image" "$image"
      "$mkfs" -q -f "$image" >/dev/null 2>&1 || skip "$mkfs failed on the image file"
      mount -o loop "$image" "$mnt" 2>/dev/null || skip "the $in_fs image could not be mounted (loop device)"
      ;;
  esac
  parent=$mnt
fi

# --- work directory ----------------------------------------------------------
work=$(mktemp -d "$parent/vum-bench.XXXXXX")
cleanup() { [ "$keep" = 1 ] || rm -rf "$work"; unmount; }
trap cleanup EXIT
fstype=$(stat -f -c %T "$work")
avail=$(( $(stat -f -c '%a * %S' "$work") ))
[ "$avail" -ge "$need" ] || die "$(human "$need") needed in $work, $(human "$avail") free"

results="$work/results.tsv"
: >"$results"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# timed NAME ROUND [--out FILE] -- PROGRAM ARG...: one timed run in $work.
timed() {
  local name=$1 round=$2 line wall rss st
  shift 2
  [ "$warm" = 0 ] || "$tool" warm $((cb_size / 1048576 + 256)) || die "benchTool warm failed"
  line=$("$tool" run --cwd "$work" "$@")
  read -r wall rss st <<<"$line"
  printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$round" "$wall" "$rss" "$st" >>"$results"
  [ "$st" = 0 ] || die "$name (round $round) ended with status $st"
}

clean_outputs() {
  rm -rf "$work/out" "$work/joined.bin" "$work/dd.out" "$work/cp.out"
  mkdir "$work/out"
  sync
}

same_as() { # INPUT FILE...: their concatenation equals INPUT
  local src=$1
  shift
  cat "$@" | cmp -s - "$work/$src" || die "output differs from $src: $*"
}
out_same_as() { # INPUT: the files of out/, in name order, put together equal INPUT
  (cd "$work/out" && find . -type f | LC_ALL=C sort | xargs cat) | cmp -s - "$work/$1" ||
    die "the outputs in out/ differ from $1"
}

n_join=$(( (cb_size + cb_piece - 1) / cb_piece ))
n_join_u=20
pty_cmd() { # the vum split on an 80 by 25 pseudo-terminal, EXTRA options
  printf 'stty rows 25 cols 80; exec %q S:%sB src.bin /O:out/ %s' "$vum" "$cb_piece" "$1"
}

run_command() { # NAME ROUND
  local name=$1 r=$2
  clean_outputs
  sums_command "$name" "$r" && return 0
  streams_command "$name" "$r" && return 0
  many_command "$name" "$r" && return 0
  case "$name" in
    vum_split_size) timed "$name" "$r" -- "$vum" "S:${cb_piece}B" src.bin /O:out/ ;;
    split_size) timed "$name" "$r" -- split -b "$cb_piece" src.bin out/x ;;
    vum_split_count) timed "$name" "$r" -- "$vum" S:20 src.bin /O:out/ ;;
    split_count) timed "$name" "$r" -- split -n 20 src.bin out/x ;;
    vum_join) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_join:jp/pie?????.vum" ;;
    cat_join) timed "$name" "$r" --out "$work/joined.bin" -- cat "${join_pieces[@]}" ;;
    vum_join_u) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_join_u:ju/pie?????.vum" ;;
    cat_join_u) timed "$name" "$r" --out "$work/joined.bin" -- cat "${join_pieces_u[@]}" ;;
    model_join) timed "$name" "$r" -- "$model" --join joined.bin "$n_join" jp ;;
    model_join_u) timed "$name" "$r" -- "$model" --join joined.bin "$n_join_u" ju ;;
    cp_reflink) timed "$name" "$r" -- cp --reflink=auto src.bin cp.out ;;
    dd_copy) timed "$name" "$r" -- dd if=src.bin of=dd.out bs=1M status=none ;;
    vum_split_p) timed "$name" "$r" -- "$vum" "S:${cb_piece}B" src.bin /O:out/ /P ;;
    pty_vum) timed "$name" "$r" -- script -qec "$(pty_cmd "")" /dev/null ;;
    pty_vum_p) timed "$name" "$r" -- script -qec "$(pty_cmd /P)" /dev/null ;;
    vum_many) timed "$name" "$r" -- "$vum" "S:$many_pieces" many.bin /O:out/ ;;
    split_many) timed "$name" "$r" -- split -n "$many_pieces" -a 5 many.bin out/x ;;
  esac
  if [ "$r" = 1 ]; then
    case "$name" in
      vum_split_*|pty_vum*|split_size|split_count) out_same_as src.bin ;;
      vum_many|split_many) out_same_as many.bin ;;
      vum_join*|cat_join*|model_join*) same_as src.bin "$work/joined.bin" ;;
      dd_copy) same_as src.bin "$work/dd.out" ;;
      cp_reflink) same_as src.bin "$work/cp.out" ;;
    esac
  fi
}

# rounds N PAIR...: N rounds, each running every pair (one or two commands),
# the order within a pair swapped every round.
rounds() {
  local n=$1 r p a b
  shift
  for ((r = 1; r <= n; r++)); do
    echo "== round $r of $n" >&2
    for p in "$@"; do
      read -r a b <<<"$p"
      if [ -z "$b" ]; then run_command "$a" "$r"
      elif ((r % 2)); then run_command "$a" "$r"; run_command "$b" "$r"
      else run_command "$b" "$r"; run_command "$a" "$r"; fi
    done
  done
  clean_outputs
}

# --- /K: the same split and join with their SHA-256 sums --------------------
# Each job without /K against the same job with it, back to back. The join's
# sums file lists every piece of jp/ and the input under the join's output
# name, so that the join checks every piece and the whole file. The machine's
# hashing speed is one SHA-256 of the input from the page cache on one thread,
# by the library vum uses (openssl dgst), the median of three.
sums_pairs=("vum_split_nok vum_split_k" "vum_join_nok vum_join_k" "hash_floor1 hash_floor2"
            "vum_p20000_nok vum_p20000_k" "vum_tiny_nok vum_tiny_k" "vum_tjoin_nok vum_tjoin_k")
# The floor of the /K rows: one read of the input with 1 MiB buffers and one or
# two SHA-256 streams beside it (bench/hashFloor.cpp), in the same rounds. The
# cost of /K on small pieces: the input into 20000 pieces, and a file of
# 20000 bytes split into 20000 pieces of one byte and joined again.
n_small=20000

sums_command() { # NAME ROUND: runs NAME when it is one of this section's
  local name=$1 r=$2
  case "$name" in
    vum_split_nok) timed "$name" "$r" -- "$vum" "S:${cb_piece}B" src.bin /O:out/ ;;
    vum_split_k) timed "$name" "$r" -- "$vum" "S:${cb_piece}B" src.bin /O:out/ /K ;;
    vum_join_nok) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_join:jp/pie?????.vum" ;;
    vum_join_k) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_join:jp/pie?????.vum" /K ;;
    hash_floor1|hash_floor2)
      timed "$name" "$r" --out "$work/floor.out" -- "$floor" "${name#hash_floor}" src.bin
      [ "$(cut -c1-64 "$work/floor.out" | sort -u)" = "$(cut -c1-64 "$work/hash.out")" ] ||
        die "$name gives another SHA-256 than openssl dgst"
      return 0 ;;
    vum_p20000_nok) timed "$name" "$r" -- "$vum" "S:$n_small" src.bin /O:out/ ;;
    vum_p20000_k) timed "$name" "$r" -- "$vum" "S:$n_small" src.bin /O:out/ /K ;;
    vum_tiny_nok) timed "$name" "$r" -- "$vum" "S:$n_small" tiny.bin /O:out/ ;;
    vum_tiny_k) timed "$name" "$r" -- "$vum" "S:$n_small" tiny.bin /O:out/ /K ;;
    vum_tjoin_nok) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_small:tp/pie?????.vum" ;;
    vum_tjoin_k) timed "$name" "$r" -- "$vum" J:joined.bin /K:tp/vum.sha256 ;;
    *) return 1 ;;
  esac
  [ "$r" = 1 ] || return 0
  case "$name" in
    vum_split_*|vum_p20000_*) pieces_same_as src.bin ;;
    vum_join_*) same_as src.bin "$work/joined.bin" ;;
    vum_tiny_*) pieces_same_as tiny.bin ;;
    vum_tjoin_*) same_as tiny.bin "$work/joined.bin" ;;
  esac
  if [ "$name" = vum_split_k ]; then
    (cd "$work/out" && sha256sum --quiet -c --ignore-missing vum.sha256) ||
      die "sha256sum does not accept the sums file of vum_split_k"
  fi
}

pieces_same_as() { # INPUT: the pieces in out/, in name order, put together equal INPUT
  (cd "$work/out" && find . -name 'pie*' | LC_ALL=C sort | xargs cat) | cmp -s - "$work/$1" ||
    die "the pieces in out/ differ from $1"
}

# hash_speed: three SHA-256 passes of the input by openssl dgst, timed into
# hash.tsv, its digest in hash.out (once, for the /K pairs and the streams').
hash_speed() {
  local line wall st i
  [ -s "$work/hash.tsv" ] && return 0
  : >"$work/hash.tsv"
  for i in 1 2 3; do
    line=$("$tool" run --cwd "$work" --out "$work/hash.out" -- openssl dgst -sha256 -r src.bin)
    read -r wall _ st <<<"$line"
    [ "$st" = 0 ] || die "openssl dgst ended with status $st"
    echo "$wall" >>"$work/hash.tsv"
  done
}

sums_setup() { # the join's sums file, and the hashing speed
  (cd "$work/jp" && openssl dgst -sha256 -r pie*.vum) >"$work/jp/vum.sha256"
  hash_speed
  echo "$(cut -c1-64 "$work/hash.out")  joined.bin" >>"$work/jp/vum.sha256"
  "$tool" gen "$work/tiny.bin" "$n_small"
  mkdir "$work/tp"
  (cd "$work" && "$vum" "S:$n_small" tiny.bin /O:tp/ /K >/dev/null 2>&1) || die "the split of tiny.bin failed"
}

floor_row() { # LABEL A B C TARGET: per round wall(A) / max(wall(B), wall(C))
  local s met
  s=$(awk -F'\t' -v a="$2" -v b="$3" -v c="$4" '$1 == a { x[$2] = $3 } $1 == b { y[$2] = $3 } $1 == c { z[$2] = $3 }
    END { for (r in x) if (r in y && r in z) { m = y[r] > z[r] ? y[r] : z[r]; if (m > 0) print x[r] / m } }' "$results" | stats)
  read -r med q1 q3 lo hi <<<"$s"
  [ "$med" = - ] && return 0
  met=$(awk -v m="$med" -v t="$5" 'BEGIN { print (m <= t) ? "yes" : "no" }')
  echo "| $1 | $med | $q1 - $q3 | $lo - $hi | <= $5 | $met |"
}

piece_row() { # LABEL A B [PIECES]: per round (wall(A) - wall(B)) / pieces, in microseconds
  local s met
  s=$(awk -F'\t' -v a="$2" -v b="$3" -v n="${4:-$n_small}" '$1 == a { x[$2] = $3 } $1 == b { y[$2] = $3 }
    END { for (r in x) if (r in y) print (x[r] - y[r]) / n * 1e6 }' "$results" | stats)
  read -r med q1 q3 _ _ <<<"$s"
  [ "$med" = - ] && return 0
  met=$(awk -v m="$med" 'BEGIN { print (m <= 10) ? "yes" : "no" }')
  echo "| $1 | $med | $q1 - $q3 | <= 10 | $met |"
}

sums_report() { # inside the report, after ratio_row is defined
  local n m h cb
  echo
  echo "| command (/K) | median wall s | throughput MiB/s |"
  echo "|---|---|---|"
  for n in vum_split_nok vum_split_k vum_join_nok vum_join_k hash_floor1 hash_floor2 vum_p20000_nok \
           vum_p20000_k vum_tiny_nok vum_tiny_k vum_tjoin_nok vum_tjoin_k; do
    m=$(walls "$n" | stats | cut -d' ' -f1)
    [ "$m" = - ] && continue
    cb=$cb_size
    case "$n" in vum_tiny_*|vum_tjoin_*) cb=$n_small ;; esac
    echo "| $n | $m | $(awk -v b="$cb" -v t="$m" 'BEGIN { printf "%.0f", b / 1048576 / t }') |"
  done
  echo
  echo "| ratio (per round) | median | quartiles | min - max | target | met |"
  echo "|---|---|---|---|---|---|"
  ratio_row "vum S:size /K / without /K" vum_split_k vum_split_nok 1.15
  ratio_row "vum J /I /K / without /K" vum_join_k vum_join_nok 1.15
  floor_row "vum S:size /K / max(without /K, two-stream floor)" vum_split_k vum_split_nok hash_floor2 1.05
  floor_row "vum J /I /K / max(without /K, two-stream floor)" vum_join_k vum_join_nok hash_floor2 1.05
  ratio_row "two-stream floor / one stream" hash_floor2 hash_floor1 -
  echo
  echo "| /K on small pieces (per round) | median us a piece more | quartiles | target | met |"
  echo "|---|---|---|---|---|"
  piece_row "vum S:$n_small of the input" vum_p20000_k vum_p20000_nok
  piece_row "vum S:$n_small of $n_small bytes" vum_tiny_k vum_tiny_nok
  piece_row "vum J of $n_small one-byte pieces (from the sums file)" vum_tjoin_k vum_tjoin_nok
  h=$(stats <"$work/hash.tsv" | cut -d' ' -f1)
  echo
  echo "- peak resident memory with /K: $(awk -F'\t' '$1 ~ /_k$/ && $4 > m { m = $4 } END { print m }' "$results") KiB (the same jobs without: $(awk -F'\t' '$1 ~ /_nok$/ && $4 > m { m = $4 } END { print m }' "$results") KiB)"
  echo "- SHA-256 of the input on one thread (\`openssl dgst -sha256\`, warm cache, median of 3): $h s, $(awk -v b="$cb_size" -v t="$h" 'BEGIN { printf "%.0f", b / 1048576 / t }') MiB/s"
}

# --- many pieces: vum against the fewest calls that keep its checks ---------
# piecesModel (bench/piecesModel.cpp) splits as vum S:N does with only the
# calls each check needs: the room query before each piece, the exclusive
# create, the sharing lock, one copy, the identity look at the close, the
# message line in writes of 64 KiB, one read of the directory before the job
# and one look at each piece after it. vum_many_m is vum_many again, paired
# with the model in its own rounds. The calls of each, counted once by
# strace -c -f outside the timed rounds, are given per piece.
many_command() { # NAME ROUND: runs NAME when it is one of this section's
  local name=$1 r=$2
  case "$name" in
    vum_many_m|vum_many_nok) timed "$name" "$r" -- "$vum" "S:$many_pieces" many.bin /O:out/ ;;
    vum_many_k) timed "$name" "$r" -- "$vum" "S:$many_pieces" many.bin /O:out/ /K ;;
    model_many) timed "$name" "$r" -- "$model" many.bin "$many_pieces" out ;;
    vum_mjoin_nok) timed "$name" "$r" -- "$vum" J:joined.bin "/I:$n_mjoin:mp/pie?????.vum" ;;
    vum_mjoin_k) timed "$name" "$r" -- "$vum" J:joined.bin /K:mp/vum.sha256 ;;
    *) return 1 ;;
  esac
  [ "$r" = 1 ] || return 0
  case "$name" in
    vum_mjoin_*) same_as many.bin "$work/joined.bin" ;;
    vum_many_k|vum_many_nok) pieces_same_as many.bin ;;
    *) out_same_as many.bin ;;
  esac
  return 0
}

many_calls() { # NAME PROGRAM ARG...: the system calls a piece, by strace -c -f
  local name=$1 total
  shift
  command -v strace >/dev/null || return 0
  clean_outputs
  (cd "$work" && strace -c -f -o "$work/calls.txt" "$@" >"$work/calls.out") || return 0
  total=$(awk '$NF == "total" { print $4 }' "$work/calls.txt")
  awk -v n="$name" -v t="$total" -v p="$many_pieces" \
    'BEGIN { printf "%s\t%.2f\n", n, t / p }' >>"$work/many_calls.tsv"
  awk -v n="$name" -v p="$many_pieces" 'NR > 2 && $NF != "total" && $4 >= p / 100 {
    printf "%s\t%s\t%.3f\n", n, $NF, $4 / p }' "$work/calls.txt" >>"$work/many_calls_by.tsv"
}

many_report() { # inside the report, after ratio_row is defined
  [ "$cb_many" -gt 0 ] || return 0
  ratio_row "vum S:$many_pieces / piecesModel (fewest calls)" vum_many_m model_many 1.05
  ratio_row "piecesModel / split -n $many_pieces (the floor)" model_many split_many -
  if [ -n "$(walls vum_many_k)" ]; then
    echo
    echo "| /K on $many_pieces pieces of $(human "$cb_many") (per round) | median us a piece more | quartiles | target | met |"
    echo "|---|---|---|---|---|"
    piece_row "vum S:$many_pieces /K against without ($n_mjoin pieces)" vum_many_k vum_many_nok "$n_mjoin"
    piece_row "vum J /K (from the sums file) against J /I without, $n_mjoin pieces" vum_mjoin_k vum_mjoin_nok "$n_mjoin"
  fi
  [ -s "$work/many_calls.tsv" ] || return 0
  echo
  echo "| calls a piece (strace -c -f, $many_pieces pieces) | all | by call |"
  echo "|---|---|---|"
  while IFS=$'\t' read -r n c; do
    echo "| $n | $c | $(awk -F'\t' -v n="$n" '$1 == n { printf "%s%s %s", s, $2, $3; s = ", " }' "$work/many_calls_by.tsv") |"
  done <"$work/many_calls.tsv"
}

# --- streams: a split of a pipe and a join into one ------------------------
# The producer and the reader are cat in both commands of a pair, so that
# only the splitter or joiner differs; each command line runs in bash. The
# pairs with /K against the same without; the join's sums file names the
# whole stream "-". The /K goal is 1.15 x the larger of the plain job and the
# hashing alone: the floor of the /K rows (hashFloor with the two SHA-256
# streams of /K, the piece's and the whole file's), timed in the same rounds.
streams_pairs=("vum_split_pipe split_pipe" "vum_join_pipe cat_join_pipe"
               "vum_split_pipe_k vum_split_pipe" "vum_join_pipe_k vum_join_pipe" "hash_floor1 hash_floor2")

streams_command() { # NAME ROUND: runs NAME when it is one of this section's
  local name=$1 r=$2 jmask="/I:$n_join:jp/pie?????.vum"
  case "$name" in
    vum_split_pipe) timed "$name" "$r" -- bash -c "cat src.bin | $(printf %q "$vum") S:${cb_piece}B - /O:out/" ;;
    vum_split_pipe_k) timed "$name" "$r" -- bash -c "cat src.bin | $(printf %q "$vum") S:${cb_piece}B - /O:out/ /K" ;;
    split_pipe) timed "$name" "$r" -- bash -c "cat src.bin | split -b $cb_piece - out/x" ;;
    vum_join_pipe) timed "$name" "$r" -- bash -c "$(printf %q "$vum") J:- '$jmask' | cat > /dev/null" ;;
    vum_join_pipe_k) timed "$name" "$r" -- bash -c "$(printf %q "$vum") J:- '$jmask' /K:jp/stream.sha256 | cat > /dev/null" ;;
    cat_join_pipe) timed "$name" "$r" -- bash -c "cat jp/pie*.vum | cat > /dev/null" ;;
    *) return 1 ;;
  esac
  [ "$r" = 1 ] || return 0
  case "$name" in
    vum_split_pipe*) same_as src.bin "$work"/out/pie*.vum ;;
    split_pipe) out_same_as src.bin ;;
    vum_join_pipe*)
      (cd "$work" && "$vum" J:- "$jmask" /K:jp/stream.sha256 2>/dev/null </dev/null) | cmp -s - "$work/src.bin" ||
        die "the join into a pipe differs from the input" ;;
  esac
  if [ "$name" = vum_split_pipe_k ]; then
    (cd "$work/out" && cat pie*.vum | sha256sum --quiet -c vum.sha256) ||
      die "sha256sum does not accept the sums file of vum_split_pipe_k"
  fi
}

streams_setup() { # the join's sums file, the stream named "-", and the hashing speed
  (cd "$work/jp" && sha256sum pie*.vum && sha256sum <../src.bin | sed 's/ .*/  -/') >"$work/jp/stream.sha256"
  hash_speed
}

streams_report() { # inside the report, after ratio_row is defined
  local n m h
  h=$(stats <"$work/hash.tsv" | cut -d' ' -f1)
  echo
  echo "| command (streams) | median wall s | throughput MiB/s |"
  echo "|---|---|---|"
  for n in vum_split_pipe split_pipe vum_split_pipe_k vum_join_pipe cat_join_pipe vum_join_pipe_k; do
    m=$(walls "$n" | stats | cut -d' ' -f1)
    [ "$m" = - ] && continue
    echo "| $n | $m | $(awk -v b="$cb_size" -v t="$m" 'BEGIN { printf "%.0f", b / 1048576 / t }') |"
  done
  echo
  echo "| ratio (per round) | median | quartiles | min - max | target | met |"
  echo "|---|---|---|---|---|---|"
  ratio_row "cat | vum S:size - / cat | split -b" vum_split_pipe split_pipe 1.0
  ratio_row "vum J:- | cat / cat pieces | cat" vum_join_pipe cat_join_pipe 1.0
  ratio_row "cat | vum S:size - /K / without /K" vum_split_pipe_k vum_split_pipe -
  ratio_row "vum J:- /K | cat / without /K" vum_join_pipe_k vum_join_pipe -
  # The /K goal: 1.15 x the larger of the plain job and the hashing alone.
  floor_row "vum split stream /K / max(without /K, two-stream floor)" vum_split_pipe_k vum_split_pipe hash_floor2 1.15
  floor_row "vum join stream /K / max(without /K, two-stream floor)" vum_join_pipe_k vum_join_pipe hash_floor2 1.15
  echo
  echo "- the floor (\`bench/hashFloor\`: one read with 1 MiB buffers, two EVP SHA-256 streams on threads of their own), median: $(walls hash_floor2 | stats | cut -d' ' -f1) s; one stream $(walls hash_floor1 | stats | cut -d' ' -f1) s; \`openssl dgst -sha256\` (8 KiB reads, one thread, median of 3) $h s"
  echo "- J:- /K reads every piece twice: once to check it before any of its bytes go out, once to copy it (mostly from the page cache); the /K rows include that second read"
}

# --- input and the pieces for the joins ------------------------------------
echo "== making $(human "$cb_size") of input in $work ($fstype)" >&2
"$tool" gen "$work/src.bin" "$cb_size"
mkdir "$work/jp" "$work/ju"
split -b "$cb_piece" --numeric-suffixes=1 -a 5 --additional-suffix=.vum \
  "$work/src.bin" "$work/jp/pie"
split -n "$n_join_u" --numeric-suffixes=1 -a 5 --additional-suffix=.vum \
  "$work/src.bin" "$work/ju/pie"
join_pieces=()
for f in "$work"/jp/pie*.vum; do join_pieces+=("jp/${f##*/}"); done
[ "${#join_pieces[@]}" = "$n_join" ] || die "expected $n_join join pieces"
join_pieces_u=()
for f in "$work"/ju/pie*.vum; do join_pieces_u+=("ju/${f##*/}"); done
[ "${#join_pieces_u[@]}" = "$n_join_u" ] || die "expected $n_join_u unaligned join pieces"
sync
[ "$no_sums" = 1 ] || [ "$streams_only" = 1 ] || sums_setup
[ "$no_streams" = 1 ] || streams_setup
cat "$work/src.bin" "$work"/jp/* "$work"/ju/* >/dev/null   # warm the page cache

pairs=("vum_split_size split_size" "vum_split_count split_count" "vum_join cat_join"
       "vum_join_u cat_join_u" "model_join model_join_u" "dd_copy vum_split_p" "cp_reflink")
[ "$use_pty" = 1 ] && pairs+=("pty_vum pty_vum_p")
if [ "$sums_only" = 1 ]; then pairs=("${sums_pairs[@]}"); elif [ "$no_sums" = 0 ]; then pairs+=("${sums_pairs[@]}"); fi
if [ "$streams_only" = 1 ]; then pairs=("${streams_pairs[@]}"); elif [ "$no_streams" = 0 ] && [ "$sums_only" = 0 ]; then
  for p in "${streams_pairs[@]}"; do
    [ "$no_sums" = 0 ] && [ "$p" = "hash_floor1 hash_floor2" ] && continue   # timed with the /K pairs
    pairs+=("$p")
  done
fi
rounds "$runs" "${pairs[@]}"
rm -rf "$work/jp" "$work/ju" "$work/tp"

# --- the cost of each piece -------------------------------------------------
if [ "$cb_many" -gt 0 ]; then
  echo "== $many_pieces pieces of $(human "$cb_many") in all" >&2
  "$tool" gen "$work/many.bin" "$cb_many"
  sync
  cat "$work/many.bin" >/dev/null
  many_pairs=("vum_many split_many" "vum_many_m model_many")
  if [ "$no_sums" = 0 ] && [ "$streams_only" = 0 ]; then
    mkdir "$work/mp"
    (cd "$work" && "$vum" "S:$many_pieces" many.bin /O:mp/ /K >/dev/null 2>&1) || die "the split of many.bin into mp/ failed"
    # S:N makes N pieces or a few fewer (the piece size is rounded up).
    n_mjoin=$(find "$work/mp" -name 'pie*' | wc -l)
    many_pairs+=("vum_many_nok vum_many_k" "vum_mjoin_nok vum_mjoin_k")
  fi
  rounds "$many_runs" "${many_pairs[@]}"
  rm -rf "$work/mp"
  : >"$work/many_calls.tsv"
  : >"$work/many_calls_by.tsv"
  many_calls vum "$vum" "S:$many_pieces" many.bin /O:out/
  many_calls piecesModel "$model" many.bin "$many_pieces" out
  many_calls split split -n "$many_pieces" -a 5 many.bin out/x
  clean_outputs
  rm -f "$work/many.bin"
fi

# --- peak memory at further sizes -------------------------------------------
rss_rows=()
# (The runs with /K are reported with their section.)
# The split into many pieces keeps a record of each piece it wrote (to find
# one replaced before the end): its own row, with that record in its limit.
rss_rows+=("$(human "$cb_size") (timed runs, largest)|$(awk -F'\t' '$1 ~ /^vum_/ && $1 !~ /_k$/ && $1 !~ /^vum_(many|mjoin)/ && $4 > m { m = $4 } END { print m }' "$results")")
if [ "$cb_many" -gt 0 ]; then
  rss_rows+=("$many_pieces pieces of $(human "$cb_many") (limit: 48 bytes a piece more)|$(awk -F'\t' '$1 == "vum_many" && $4 > m { m = $4 } END { print m }' "$results")|$many_pieces")
fi
for s in "${rss_list[@]}"; do
  [ -n "$s" ] || continue
  b=$(to_bytes "$s")
  [ "$b" -ge 20 ] || continue
  echo "== peak memory at $(human "$b")" >&2
  rm -f "$work/src.bin"
  "$tool" gen "$work/src.bin" "$b"
  clean_outputs
  line=$("$tool" run --cwd "$work" -- "$vum" S:20 src.bin /O:out/)
  read -r _ rss_s st <<<"$line"
  [ "$st" = 0 ] || die "vum split at $s ended with status $st"
  line=$("$tool" run --cwd "$work" -- "$vum" J:joined.bin "/I:20:out/pie?????.vum")
  read -r _ rss_j st <<<"$line"
  [ "$st" = 0 ] || die "vum join at $s ended with status $st"
  cmp -s "$work/joined.bin" "$work/src.bin" || die "join at $s differs from the input"
  rss_rows+=("$(human "$b") split S:20|$rss_s" "$(human "$b") join /I:20|$rss_j")
  clean_outputs
done

# --- report ------------------------------------------------------------------
# stats: numbers on stdin -> "median q1 q3 min max"
stats() {
  sort -g | awk '{ v[NR] = $1 }
    function q(p,  h, l) { h = (NR - 1) * p + 1; l = int(h); if (l >= NR) return v[NR];
      return v[l] + (h - l) * (v[l + 1] - v[l]) }
    END { if (NR == 0) { print "- - - - -"; exit }
      printf "%.4f %.4f %.4f %.4f %.4f\n", q(0.5), q(0.25), q(0.75), v[1], v[NR] }'
}
walls() { awk -F'\t' -v n="$1" '$1 == n { print $3 }' "$results"; }
ratios() { # A B: per round wall(A) / wall(B)
  awk -F'\t' -v a="$1" -v b="$2" '$1 == a { x[$2] = $3 } $1 == b { y[$2] = $3 }
    END { for (r in x) if (r in y && y[r] > 0) print x[r] / y[r] }' "$results"
}

mib=$((1024 * 1024))
buf=$mib
[ "$cb_size" -lt "$buf" ] && buf=$cb_size
rss_limit_kib=$(( (buf + 4 * mib) / 1024 ))

# The targets depend on the file system: where extents are shared, vum is to
# be no slower than its peers and near a reflink copy of the whole file.
t_split=0.7 t_join=0.9 t_many=0.6 t_reflink=-
case "$fstype" in
  tmpfs) t_split=1.0 t_join=1.0 t_many=1.0 ;;
  btrfs|xfs) t_split=1.0 t_join=1.0 t_reflink=2.0 ;;
esac

fs_label=$in_fs
[ "$in_fs" = dir ] && fs_label=$fstype
{
  echo "### $fs_label: run of $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "Command: \`$cmdline\`"
  echo
  echo "- machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) CPUs, $(awk '/MemTotal/ { printf "%.1f GiB", $2/1048576 }' /proc/meminfo) RAM, Linux $(uname -r); load average at the start $load_start, at the end $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "- file system of the work directory: $fstype$([ "$in_fs" = dir ] || echo ", made for the run"), $(df -h --output=size "$work" | tail -1 | tr -d ' ') in all"
  echo "- input: $(human "$cb_size") of pseudo-random bytes; pieces of $(human "$cb_piece") ($n_join for the aligned join), $n_join_u pieces of split -n $n_join_u for the unaligned join; $runs rounds; warm page cache"
  [ "$cb_many" -gt 0 ] && echo "- per-piece cost: $(human "$cb_many") into $many_pieces pieces"
  echo "- vum: $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown) ($(basename "$(dirname "$vum")")), default buffer; peers: $(split --version | head -1), $(dd --version | head -1)"
  echo
  echo "| command | median wall s | throughput MiB/s |"
  echo "|---|---|---|"
  for n in vum_split_size split_size vum_split_count split_count vum_join cat_join vum_join_u \
           cat_join_u model_join model_join_u cp_reflink dd_copy vum_split_p pty_vum pty_vum_p vum_many split_many \
           vum_many_m model_many vum_many_nok vum_many_k vum_mjoin_nok vum_mjoin_k; do
    m=$(walls "$n" | stats | cut -d' ' -f1)
    [ "$m" = - ] && continue
    cb=$cb_size
    case "$n" in *_many*|vum_mjoin_*) cb=$cb_many ;; esac
    echo "| $n | $m | $(awk -v b="$cb" -v t="$m" 'BEGIN { printf "%.0f", b / 1048576 / t }') |"
  done
  echo
  echo "| ratio (per round) | median | quartiles | min - max | target | met |"
  echo "|---|---|---|---|---|---|"
  ratio_row() { # LABEL A B TARGET ("-" for none)
    local s
    s=$(ratios "$2" "$3" | stats)
    read -r med q1 q3 lo hi <<<"$s"
    [ "$med" = - ] && return 0
    local met=-
    [ "$4" = - ] || met=$(awk -v m="$med" -v t="$4" 'BEGIN { print (m <= t) ? "yes" : "no" }')
    echo "| $1 | $med | $q1 - $q3 | $lo - $hi | $([ "$4" = - ] && echo - || echo "<= $4") | $met |"
  }
  ratio_row "vum S:size / split -b" vum_split_size split_size "$t_split"
  ratio_row "vum S:20 / split -n 20" vum_split_count split_count "$t_split"
  ratio_row "vum J /I (aligned) / cat" vum_join cat_join "$t_join"
  ratio_row "vum J /I (unaligned) / cat" vum_join_u cat_join_u "$t_join"
  ratio_row "piecesModel --join (aligned) / cat" model_join cat_join -
  ratio_row "vum J /I (aligned) / piecesModel --join" vum_join model_join -
  ratio_row "piecesModel --join (unaligned) / cat" model_join_u cat_join_u -
  ratio_row "vum J /I (unaligned) / piecesModel --join" vum_join_u model_join_u -
  ratio_row "vum S:size / cp --reflink=auto" vum_split_size cp_reflink "$t_reflink"
  ratio_row "vum J /I (aligned) / cp --reflink=auto" vum_join cp_reflink "$t_reflink"
  ratio_row "vum S:size / dd bs=1M" vum_split_size dd_copy 1.1
  ratio_row "vum J /I / dd bs=1M" vum_join dd_copy 1.1
  ratio_row "vum /P / no /P (no terminal)" vum_split_p vum_split_size 1.01
  [ "$use_pty" = 1 ] && ratio_row "vum /P / no /P (80x25 pty)" pty_vum_p pty_vum 1.01
  ratio_row "vum S:$many_pieces / split -n $many_pieces" vum_many split_many "$t_many"
  many_report
  [ "$no_sums" = 1 ] || [ "$streams_only" = 1 ] || sums_report
  [ "$no_streams" = 1 ] || [ "$sums_only" = 1 ] || streams_report
  echo
  echo "| vum peak resident memory | KiB | limit KiB (buffer + 4 MiB) | met |"
  echo "|---|---|---|---|"
  for row in "${rss_rows[@]}"; do
    IFS='|' read -r label kib pieces <<<"$row"
    limit=$((rss_limit_kib + ${pieces:-0} * 48 / 1024))
    echo "| $label | $kib | $limit | $( [ "$kib" -le "$limit" ] && echo yes || echo no) |"
  done
} >"$work/report.md"

cat "$work/report.md"
[ -n "$report" ] && cp "$work/report.md" "$report"
exit 0
