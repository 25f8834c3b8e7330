#!/usr/bin/env bash
# What extracting a deep tree costs per entry, in system calls and in memory, for each archive
# format: a tree of LEVELS folders one inside the other, with an 8-character name and one small
# file each (2 entries a level), archived by zeb and extracted under strace -f -c and /usr/bin/time.
# Flat figures from level count to level count mean a cost linear in the entries. Each extraction
# is compared with its source, file by file, without naming any path longer than one level.
#
# Usage: ZEB=build/native/cli/zeb bench/deep_tree_counts.sh WORK-DIR [LEVELS...]   (default 1000 2000 3600)
# Environment: FORMATS (default "zeb zip 7z tar tar.gz").
set -euo pipefail
WORK=$(mkdir -p "$1" && cd "$1" && pwd)
shift
LEVELS=${*:-"1000 2000 3600"}
FORMATS=${FORMATS:-"zeb zip 7z tar tar.gz"}
ZEB=$(realpath "${ZEB:?ZEB must name the zeb to measure}")
cd "$WORK"

make_tree() {  # make_tree DIR LEVELS
  [ -d "$1" ] && return
  python3 - "$1" "$2" <<'PY'
import os, sys
root, levels = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY)
for i in range(levels):
    name = ("%05d" % i + "n" * 8)[:8]
    os.mkdir(name, dir_fd=fd)
    below = os.open(name, os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = below
    f = os.open("f.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(f, b"level %d\n" % i)
    os.close(f)
os.close(fd)
PY
}

same_tree() {  # same_tree A B: "same" or where they differ
  python3 - "$1" "$2" <<'PY'
import os, sys
a, b = (os.open(p, os.O_RDONLY) for p in sys.argv[1:3])
level = 0
while True:
    names = sorted(os.listdir(a)), sorted(os.listdir(b))
    if names[0] != names[1]:
        print("differ at level", level, names); sys.exit(0)
    folders = [n for n in names[0] if n != "f.txt"]
    if "f.txt" in names[0]:
        read = lambda d: open(os.open("f.txt", os.O_RDONLY, dir_fd=d), "rb").read()
        if read(a) != read(b):
            print("f.txt differs at level", level); sys.exit(0)
    if not folders:
        print("same"); sys.exit(0)
    na, nb = (os.open(folders[0], os.O_RDONLY, dir_fd=d) for d in (a, b))
    os.close(a); os.close(b); a, b = na, nb
    level += 1
PY
}

printf '%-7s %7s %8s %13s %12s %9s %8s %s\n' format levels entries calls/entry openat/entry KB/entry seconds result
for levels in $LEVELS; do
  make_tree "d$levels" "$levels"
  entries=$((2 * levels))
  for format in $FORMATS; do
    archive="d$levels.$format"
    [ -f "$archive" ] || "$ZEB" c "d$levels" -o "$archive" --quiet >/dev/null
    rm -rf out
    start=$(date +%s.%N)
    /usr/bin/time -f "%M" -o rss.txt strace -f -c -o calls.txt "$ZEB" x "$archive" -o out --quiet >/dev/null
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    total=$(awk '$NF == "total" {print $(NF-2)}' calls.txt)
    [ "$(awk '$NF == "total" {print NF}' calls.txt)" = 5 ] && total=$(awk '$NF == "total" {print $(NF-1)}' calls.txt)
    opens=$(awk '$NF ~ /^openat2?$/ {s += $4} END {print s + 0}' calls.txt)
    rss=$(cat rss.txt)
    printf '%-7s %7d %8d %13.2f %12.2f %9.1f %8.2f %s\n' "$format" "$levels" "$entries" \
      "$(echo "$total / $entries" | bc -l)" "$(echo "$opens / $entries" | bc -l)" \
      "$(echo "$rss / $entries" | bc -l)" "$seconds" "$(same_tree "d$levels" "out/d$levels")"
  done
done
echo "(seconds under strace; load average $(cut -d' ' -f1-3 /proc/loadavg))"
