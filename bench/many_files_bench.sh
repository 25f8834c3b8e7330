#!/usr/bin/env bash
# Many files: peak memory and CPU time of every writer and reader of zeb on trees of many small
# or empty files, deep trees and long paths, beside the peer tools on the same trees in the same
# run, and the longest silence of the progress line.
#
# Usage: bench/many_files_bench.sh [build-dir] [work-dir]
#   build-dir  where zeb is built (default build/bench-release; ZEB=path skips the build)
#   work-dir   where the trees, archives and extractions go (default build-dir/many-files); the
#              trees are kept for later runs, everything else is deleted as it goes
# Environment:
#   ROWS      trees to run, of: empty250k empty1m small200k deep50k long20k (default all)
#   FORMATS   of: zeb zip 7z tar tar.gz (default all)
#   BEFORE    another zeb (an older build) measured beside ZEB in the same run, for before/after;
#             each archive is compared with the older build's (a .zeb by size: its id is random)
#   WINE_ZEB  a zeb.exe measured under wine64 too, for the .zeb and zip rows (WINEPREFIX as set)
#   GAPS=1    also run each command under `script` and print the longest time without output on
#             the terminal (the progress line), from the start to the end
#   PEERS=0   leave the peer tools out
# The trees:
#   empty250k, empty1m  one folder of 250,000 or 1,000,000 empty files
#   small200k           200 folders of 1,000 text files of 100 to 500 bytes
#   deep50k             1,000 nested folders, 50 empty files in each (paths of about 1,000 characters)
#   long20k             20,000 empty files below 12 folders of 250-character names (3,100-character paths)
# Needs GNU time, python3, zip/unzip, 7z, GNU tar and gzip; about 6 GB free in work-dir for the
# largest tree's extractions (it has 1,000,000 inodes). Each row prints the peak resident set and
# the CPU time (user + system) of each command; "ratio" is our CPU time over the peer's.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench-release}
WORK=${2:-$BUILD/many-files}
ROWS=${ROWS:-"empty250k empty1m small200k deep50k long20k"}
FORMATS=${FORMATS:-"zeb zip 7z tar tar.gz"}
PEERS=${PEERS:-1}

if [ -z "${ZEB:-}" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLZEB_TESTS=OFF >/dev/null
  ninja -C "$BUILD" zeb >/dev/null
  ZEB=$(find "$BUILD" -name zeb -type f -perm -u+x | head -n 1)
fi
mkdir -p "$WORK"
cd "$WORK"

make_tree() {
  python3 - "$@" <<'PYTHON'
import os, sys
kind, root = sys.argv[1], sys.argv[2]
def touch(path):
    os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
if kind == "flat":
    os.makedirs(root)
    for i in range(1, int(sys.argv[3]) + 1):
        touch(os.path.join(root, "f%07d" % i))
elif kind == "small":
    words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi".split()
    state = 12345
    for i in range(int(sys.argv[3])):
        folder = os.path.join(root, "d%03d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(folder)
        state = (state * 1103515245 + 12345) & 0x7fffffff
        text = " ".join(words[(state >> (k % 16)) % len(words)] for k in range(16 + state % 64))
        with open(os.path.join(folder, "s%06d.txt" % i), "w") as f:
            f.write(text + "\n%d\n" % i)
elif kind == "deep":
    path = root
    for level in range(int(sys.argv[3])):
        os.makedirs(path)
        for j in range(int(sys.argv[4])):
            touch(os.path.join(path, "f%02d" % j))
        path = os.path.join(path, "d")
elif kind == "long":
    path = root
    for k in range(12):
        path = os.path.join(path, chr(ord("a") + k) * 250)
    os.makedirs(path)
    width = 3100 - (len(os.path.basename(root)) + 12 * 251 + 1)
    for i in range(int(sys.argv[3])):
        touch(os.path.join(path, ("n%07d" % i).ljust(width, "x")))
PYTHON
}

# The tree of a row: made on the first run, in a folder of its own; echoes the source folder.
tree_of() {
  case $1 in
    empty250k) [ -d empty250k ] || make_tree flat empty250k/e 250000; echo empty250k/e ;;
    empty1m) [ -d empty1m ] || make_tree flat empty1m/e 1000000; echo empty1m/e ;;
    small200k) [ -d small200k ] || make_tree small small200k/s 200000; echo small200k/s ;;
    deep50k) [ -d deep50k ] || make_tree deep deep50k/deep 1000 50; echo deep50k/deep ;;
    long20k) [ -d long20k ] || make_tree long long20k/long 20000; echo long20k/long ;;
    *) echo "unknown row $1" >&2; exit 2 ;;
  esac
}

# Runs a command under GNU time; prints "peak-KiB cpu-seconds exit".
measure() {
  local status=0
  /usr/bin/time -f "%M %U %S" -o time.txt "$@" >/dev/null 2>err.txt || status=$?
  read -r kib user system <time.txt
  printf "%s %s %s" "$kib" "$(python3 -c "print(round($user + $system, 2))")" "$status"
}

# The longest time in seconds during which the command wrote nothing to its terminal.
longest_silence() {
  script -q -c "$*" -T timing.txt /dev/null >/dev/null 2>&1 || true
  python3 - <<'PYTHON'
longest = 0.0
with open("timing.txt") as timing:
    for line in timing:
        parts = line.split()
        if len(parts) >= 2:
            longest = max(longest, float(parts[0]))
print("%.1f" % longest)
PYTHON
}

row() {  # label, our command..., with the peer's command after "--"
  local label=$1
  shift
  local ours=() peer=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do ours+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  peer=("$@")
  read -r kib cpu status <<<"$(measure "${ours[@]}")"
  local line
  line=$(printf "  %-14s %8.1f MiB %7.2f s" "$label" "$(python3 -c "print($kib / 1024)")" "$cpu")
  [ "$status" -eq 0 ] || line="$line (exit $status: $(tail -n 1 err.txt))"
  if [ "$PEERS" = 1 ] && [ ${#peer[@]} -gt 0 ]; then
    read -r pkib pcpu pstatus <<<"$(measure "${peer[@]}")"
    line="$line   peer $(printf "%8.1f MiB %7.2f s" "$(python3 -c "print($pkib / 1024)")" "$pcpu")"
    line="$line   ratio $(python3 -c "print('%.2f' % ($cpu / max($pcpu, 0.01)))")"
    [ "$pstatus" -eq 0 ] || line="$line (peer exit $pstatus)"
  fi
  if [ "${GAPS:-0}" = 1 ]; then
    # Run again with its progress line: the measured run was quiet.
    local loud=()
    for word in "${ours[@]}"; do [ "$word" = --quiet ] || loud+=("$word"); done
    clean_outputs
    line="$line   silent at most $(longest_silence "${loud[@]}") s"
  fi
  echo "$line"
}

clean_outputs() { rm -rf out peer-out; }

peer_create() {  # format, source folder, output
  local parent=${2%/*} name=${2##*/}
  case $1 in
    zip) echo "env -C $parent zip -qr $PWD/$3 $name" ;;
    7z) echo "7z a -bd $3 ./$2" ;;
    tar) echo "tar cf $3 -C $parent $name" ;;
    tar.gz) echo "tar czf $3 -C $parent $name" ;;
    zeb) echo "tar cf $3 -C $parent $name" ;;
  esac
}

peer_read() {  # format, operation (l t x), archive
  case $1-$2 in
    zip-l) echo "unzip -l $3" ;;
    zip-t) echo "unzip -tq $3" ;;
    zip-x) echo "unzip -q $3 -d peer-out" ;;
    7z-l) echo "7z l $3" ;;
    7z-t) echo "7z t $3" ;;
    7z-x) echo "7z x -opeer-out $3" ;;
    tar-l | tar-t) echo "tar tf $3" ;;
    tar-x) echo "tar xf $3 --one-top-level=peer-out" ;;
    tar.gz-l | tar.gz-t) echo "tar tzf $3" ;;
    tar.gz-x) echo "tar xzf $3 --one-top-level=peer-out" ;;
    zeb-x) echo "tar xf peer.tar --one-top-level=peer-out" ;;
    *) echo "" ;;
  esac
}

one_zeb() {  # label, zeb command, run prefix (empty or wine64), source, format
  local label=$1 zeb=$2 prefix=$3 source=$4 format=$5
  local archive=a.$format
  rm -f "$archive" peer.tar "peer.$format"
  # The peer's archive of the same tree, for the readers' peers (a .zeb's peer is GNU tar).
  local create
  create=$(peer_create "$format" "$source" "peer.$format")
  [ "$format" = zeb ] && create=$(peer_create tar "$source" peer.tar)
  # shellcheck disable=SC2086
  row "$label c" $prefix "$zeb" c "$source" -o "$archive" --quiet -- $create
  for op in l t x; do
    clean_outputs
    local peer
    peer=$(peer_read "$format" "$op" "peer.$format")
    case $op in
      l) row "$label l" $prefix "$zeb" l "$archive" -- $peer ;;
      t) row "$label t" $prefix "$zeb" t "$archive" --quiet -- $peer ;;
      x) row "$label x" $prefix "$zeb" x "$archive" -o out --quiet -- $peer ;;
    esac
  done
  clean_outputs
  if [ -n "${KEEP_AS:-}" ]; then mv "$archive" "$KEEP_AS"; else rm -f "$archive"; fi
}

# Ours against the older build's archive of the same tree: the same bytes, but for a .zeb, whose
# random archive id differs from run to run (only its size is compared).
same_bytes() {  # format
  if [ "$1" = zeb ]; then
    echo "  zeb sizes: $(stat -c %s ours.zeb) now, $(stat -c %s before.zeb) before"
  elif cmp -s "ours.$1" "before.$1"; then
    echo "  $1: the same bytes as before"
  else
    echo "  $1: DIFFERENT BYTES from before"
  fi
  rm -f "ours.$1" "before.$1"
}

echo "zeb: $ZEB${BEFORE:+ (before: $BEFORE)}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in $ROWS; do
  source=$(tree_of "$name")
  echo "$name ($(find "$source" | wc -l) entries)"
  for format in $FORMATS; do
    if [ -n "${BEFORE:-}" ]; then
      KEEP_AS=ours.$format one_zeb "$format" "$ZEB" "" "$source" "$format"
      KEEP_AS=before.$format PEERS=0 GAPS=0 one_zeb "$format before" "$BEFORE" "" "$source" "$format"
      same_bytes "$format"
    else
      one_zeb "$format" "$ZEB" "" "$source" "$format"
    fi
    if [ -n "${WINE_ZEB:-}" ] && { [ "$format" = zeb ] || [ "$format" = zip ]; }; then
      PEERS=0 GAPS=0 one_zeb "$format wine" "$WINE_ZEB" "wine64" "$source" "$format"
    fi
    rm -f peer.*
  done
done
