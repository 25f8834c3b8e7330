#!/usr/bin/env bash
# Replacing against a new extraction, natively: for each round, each zeb given and each format, a
# new extraction of COUNT files of 1,000 bytes in 100 folders, then the same archive extracted over
# it (--overwrite overwrite), each timed as a whole process (wall, and user + system CPU), with the
# ratio replace/new and the 1-minute load beside. The zebs take turns within a round, so that a
# change in the machine's load falls on all of them alike.
#
# Usage: bench/replace_pairs.sh WORK-DIR ZEB [ZEB...]
# Environment:
#   ROUNDS    rounds (default 3)
#   COUNT     files (default 3000)
#   FORMATS   of: zeb tar (default both; the .zeb is made by the first zeb, the tar by GNU tar)
#   SETTLED=1 the files to be replaced are on the disk first (sync), as files extracted a while ago
#             are; without it they are replaced straight after they were written, still in the cache
# Every run is pinned to the processors this script may use (taskset), and each copy is compared
# with the source tree.
set -euo pipefail
WORK=$(mkdir -p "$1" && cd "$1" && pwd)
shift
ROUNDS=${ROUNDS:-3}
COUNT=${COUNT:-3000}
FORMATS=${FORMATS:-"zeb tar"}
CPUS=$(taskset -pc $$ | sed 's/.*: //')
cd "$WORK"

if [ ! -d "src$COUNT" ]; then
  python3 - "src$COUNT" "$COUNT" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%d.bin" % i), "wb") as f:
        f.write(os.urandom(1000))
EOF
fi
[ -f "s$COUNT.zeb" ] || "$1" c "src$COUNT" -o "s$COUNT.zeb" --quiet >/dev/null
[ -f "s$COUNT.tar" ] || tar cf "s$COUNT.tar" "src$COUNT"

timed() {  # timed COMMAND...: "wall cpu"
  { /usr/bin/time -f "%e %U %S" taskset -c "$CPUS" "$@" >/dev/null; } 2>&1 | tail -1 | awk '{printf "%s %.2f", $1, $2 + $3}'
}

echo "$COUNT files of 1,000 bytes; ${SETTLED:+files on the disk before they are replaced; }processors $CPUS"
for round in $(seq "$ROUNDS"); do
  for zeb in "$@"; do
    for format in $FORMATS; do
      rm -rf out
      sync
      read -r newWall newCpu <<<"$(timed "$zeb" x "s$COUNT.$format" -o out --quiet)"
      [ -n "${SETTLED:-}" ] && sync
      read -r wall cpu <<<"$(timed "$zeb" x "s$COUNT.$format" -o out --quiet --overwrite overwrite)"
      same=$(diff -rq "src$COUNT" "out/src$COUNT" >/dev/null && echo same || echo DIFFERS)
      awk -v r="$round" -v z="$zeb" -v f="$format" -v nw="$newWall" -v nc="$newCpu" -v w="$wall" -v c="$cpu" \
        -v s="$same" -v l="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
          printf "%s %s %s: new %.2f s (cpu %.2f), replacing %.2f s (cpu %.2f), ratio %.2f (cpu %.2f), copy %s, load %s\n",
            r, z, f, nw, nc, w, c, w / nw, c / nc, s, l }'
    done
  done
done
rm -rf out
