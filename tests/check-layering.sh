#!/usr/bin/env bash
# The floor plan of the program, from the bottom:
#   sys/posix/   the platform layer: the services on POSIX
#   sys/         the contract of the platform layer (os2types.h, dosCalls.h,
#                vioCalls.h, sysCallList.h, sysTable.h), the run state, the
#                SHA-256 digest, the file modes
#   console/     messages, questions and keys, the progress display
#   logged/      the logged file operations, the memory blocks
#   splitter/    the engine            viewer/   the help viewer
#   cmdline/     the command line
#   frame/       the main flow
# No file includes one of a floor above its own; the engine and the viewer
# share a floor and include nothing of each other. The platform layer
# includes nothing but itself and the contract, the contract nothing but
# itself, and nothing outside the platform layer (tests aside) includes it.
# The program's modules (a .cpp with its .h) include each other in no circle.
# Prints each offence and fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

contract="sys/os2types.h sys/dosCalls.h sys/vioCalls.h sys/sysCallList.h sys/sysTable.h"
isContract() { case " $contract " in *" $1 "*) return 0 ;; esac; return 1; }

# The floor of a source file, and its room on that floor.
floor() {
    case "$1" in
        sys/posix/*) echo 0 ;;
        sys/*)       if isContract "$1"; then echo 0; else echo 1; fi ;;
        console/*)   echo 2 ;;
        logged/*)    echo 3 ;;
        splitter/*|viewer/*) echo 4 ;;
        cmdline/*)   echo 5 ;;
        frame/*)     echo 6 ;;
        *)           echo -1 ;;
    esac
}
room() { case "$1" in sys/posix/*) echo posix ;; *) isContract "$1" && echo contract || dirname "$1" ;; esac; }

bad=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for src in $(git ls-files 'sys/*' 'console/*' 'logged/*' 'splitter/*' 'viewer/*' 'cmdline/*' 'frame/*' \
             | grep -E '\.(cpp|h)$'); do
    fSrc=$(floor "$src"); rSrc=$(room "$src")
    while IFS=: read -r line inc; do
        fInc=$(floor "$inc"); rInc=$(room "$inc")
        [ "$fInc" -lt 0 ] && continue
        why=""
        if [ "$rSrc" = contract ] && [ "$rInc" != contract ]; then
            why="the contract includes more than itself"
        elif [ "$rSrc" = posix ] && [ "$rInc" != posix ] && [ "$rInc" != contract ]; then
            why="the platform layer includes from above it"
        elif [ "$rSrc" != posix ] && [ "$rInc" = posix ]; then
            why="the platform layer's insides are included from outside it"
        elif [ "$fInc" -gt "$fSrc" ]; then
            why="an include runs up a floor"
        elif [ "$fInc" -eq 4 ] && [ "$fSrc" -eq 4 ] && [ "$rInc" != "$rSrc" ]; then
            why="the engine and the viewer include each other"
        fi
        if [ -n "$why" ]; then
            echo "layering: $src:$line includes $inc: $why" >&2
            bad=1
        fi
        a=${src%.*}; b=${inc%.*}
        [ "$a" != "$b" ] && echo "$a $b" >> "$edges"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$src" \
             | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done

# A circle among the modules: tsort names the modules it cannot order.
if ! tsort "$edges" > /dev/null 2> "$edges.err"; then
    echo "layering: the modules include each other in a circle:" >&2
    grep -v 'input contains a loop:$' "$edges.err" | sed 's/^tsort: /  /' >&2
    bad=1
fi
rm -f "$edges.err"

if [ $bad -ne 0 ]; then
    exit 1
fi
echo "layering: every include keeps to the floor plan, and no modules include each other in a circle"
