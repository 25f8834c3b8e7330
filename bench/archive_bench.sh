#!/usr/bin/env bash
# Times zeb's create and extract commands against zstd, lz4, xz and 7z on one corpus, in one run,
# and prints one table with the ratios ours/peer. See bench/README.md for the corpus.
#
# Usage: bench/archive_bench.sh [build-dir]
# Environment: TEXT_MIB (default 240) and LIB_MIB (default 160) cap the two halves of the corpus;
# REPEAT (default 1) runs each command that many times and keeps the fastest; BIG_GIB (default 1)
# sizes the single-file input of the memory check, 0 skips it; OUT_BASE (default /dev/shm when it
# has room) is where archives and extracted trees are written. SEVENZIP_ONLY=1 runs only the 7z
# rows: the corpus and the single files of SEVENZIP_FILES (sizes in bytes, default 700000000 and
# 6000000000; empty skips them), each a slice of the corpus followed by a hole, against 7z a -mx5.
# SEVENZIP_ROWS=0 leaves out every 7z row (the peer's and zeb's .7z), for a quick run of the rest.
# BASELINE_ZEB=path adds rows of another zeb build creating archives without verification, for a
# before/after comparison in one run.
set -euo pipefail
trap 'echo "archive_bench.sh: stopped at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench-release}
TEXT_MIB=${TEXT_MIB:-240}
LIB_MIB=${LIB_MIB:-160}
REPEAT=${REPEAT:-1}
BIG_GIB=${BIG_GIB:-1}
SEVENZIP_ONLY=${SEVENZIP_ONLY:-0}
SEVENZIP_FILES=${SEVENZIP_FILES-700000000 6000000000}
SEVENZIP_ROWS=${SEVENZIP_ROWS:-1}
BASELINE_ZEB=${BASELINE_ZEB:-}
WORK=$BUILD/archive-bench
ZEB=$BUILD/cli/zeb
TIME=/usr/bin/time

for tool in zstd lz4 xz 7z tar; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install zstd lz4 xz-utils p7zip-full)" >&2; exit 1; }
done
[ -x "$TIME" ] || { echo "missing: $TIME (apt-get install time)" >&2; exit 1; }

# zeb in Release, nothing else.
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLZEB_TESTS=OFF >/dev/null
ninja -C "$BUILD" -j4 zeb >/dev/null

# --- Corpus --------------------------------------------------------------------------------
# Regular files only, in byte order of their paths, taken until the cap; copied below
# $WORK/corpus with their paths under / kept, so the tree has the depth of a real one.
CORPUS=$WORK/corpus
TARBALL=$WORK/corpus.tar
pick() {  # cap in MiB, then find's start points and tests; prints NUL-separated paths without the leading /
  local cap=$(($1 << 20))
  shift
  find "$@" -type f -printf '%s\t%p\0' 2>/dev/null | LC_ALL=C sort -z -t "$(printf '\t')" -k2 |
    awk -v cap="$cap" 'BEGIN { RS = "\0"; ORS = "\0" }
      full { next }  # reads on to the end: leaving early would break the pipe upstream
      { tab = index($0, "\t"); size = substr($0, 1, tab - 1) + 0
        if (total + size > cap) { full = 1; next }
        total += size; print substr($0, tab + 2) }'
}
# A corpus built under other caps is built again.
CAPS="$TEXT_MIB $LIB_MIB"
if [ ! -f "$TARBALL" ] || [ "$(cat "$WORK/corpus.caps" 2>/dev/null)" != "$CAPS" ]; then
  rm -rf "$CORPUS" "$TARBALL" && mkdir -p "$CORPUS"
  { pick "$TEXT_MIB" /usr/share/doc /usr/include
    pick "$LIB_MIB" /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*'; } >"$WORK/corpus.list"
  tar -C / --null -T "$WORK/corpus.list" -cf - | tar -C "$CORPUS" -xf -
  [ -s "$WORK/corpus.list" ] || { echo "archive_bench.sh: no files found for the corpus" >&2; exit 1; }
  tar -C "$CORPUS" -cf "$TARBALL.tmp" usr && mv "$TARBALL.tmp" "$TARBALL"
  echo "$CAPS" >"$WORK/corpus.caps"
fi
INPUT=$(find "$CORPUS" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
FILES=$(find "$CORPUS" -type f | wc -l)
cat "$TARBALL" >/dev/null  # the page cache holds the corpus from here on (the tree too, below)
find "$CORPUS" -type f -print0 | xargs -0 cat >/dev/null

# --- Measuring -------------------------------------------------------------------------------
# Outputs go to memory when there is room, so that a slow disk's write-back does not decide
# which command looks fastest.
if [ -z "${OUT_BASE:-}" ]; then
  OUT_BASE=$WORK
  if [ -w /dev/shm ] && [ "$(df -k --output=avail /dev/shm | tail -n 1)" -gt $(((BIG_GIB * 3 + 2) << 20)) ]; then
    OUT_BASE=/dev/shm
  fi
fi
RUN_DIR=$(mktemp -d "$OUT_BASE/archive-bench.XXXXXX")
trap 'rm -rf "$RUN_DIR"' EXIT
OUT=$RUN_DIR/out
SCRATCH=$RUN_DIR/scratch
mkdir -p "$OUT"
declare -A WALL CPU RSS SIZE INBYTES
ORDER=()

# run LABEL INPUT_BYTES OUTPUT_PATH COMMAND...: the fastest of REPEAT runs, with the CPU time
# (user and system, of every process the command waited for) of that run. OUTPUT_PATH is a file
# or a folder whose size is reported; "-" for none. Peak RSS is the largest process of the run.
run() {
  local label=$1 bytes=$2 output=$3 best="" cpu=0 rss=0
  shift 3
  for _ in $(seq "$REPEAT"); do
    rm -rf "$SCRATCH" && mkdir -p "$SCRATCH"
    [ "$output" != - ] && [ -f "$output" ] && rm -f "$output"
    local start end wall
    start=$(date +%s.%N)
    "$TIME" -f '%M %U %S' -o "$WORK/rss" "$@" >/dev/null 2>"$WORK/stderr" || {
      echo "failed: $label" >&2
      cat "$WORK/stderr" >&2
      exit 1
    }
    end=$(date +%s.%N)
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall
      cpu=$(tail -n 1 "$WORK/rss" | awk '{ printf "%.2f", $2 + $3 }')
    fi
    rss=$(tail -n 1 "$WORK/rss" | cut -d' ' -f1)
  done
  WALL[$label]=$best
  CPU[$label]=$cpu
  RSS[$label]=$rss
  SIZE[$label]=-
  if [ "$output" != - ]; then SIZE[$label]=$(du -sb "$output" | cut -f1); fi
  INBYTES[$label]=$bytes
  ORDER+=("$label")
}

echo "corpus: $FILES files, $INPUT bytes ($(awk -v b="$INPUT" 'BEGIN { printf "%.1f", b / 1048576 }') MiB)," \
  "tar $(stat -c %s "$TARBALL") bytes; $(nproc) processors; load $(cut -d' ' -f1-3 /proc/loadavg);" \
  "outputs in $OUT_BASE"

MODES=(lightning balanced compact)
TARSIZE=$(stat -c %s "$TARBALL")
if [ "$SEVENZIP_ONLY" != 1 ]; then
for mode in "${MODES[@]}"; do
  run "zeb c $mode --no-verify" "$INPUT" "$OUT/$mode.zeb" \
    "$ZEB" c "$CORPUS/usr" -o "$OUT/$mode.zeb" --mode "$mode" --no-verify --quiet
  run "zeb c $mode" "$INPUT" "$OUT/$mode.zeb" "$ZEB" c "$CORPUS/usr" -o "$OUT/$mode.zeb" --mode "$mode" --quiet
  [ -z "$BASELINE_ZEB" ] || run "baseline c $mode --no-verify" "$INPUT" "$OUT/baseline.zeb" \
    "$BASELINE_ZEB" c "$CORPUS/usr" -o "$OUT/baseline.zeb" --mode "$mode" --no-verify --quiet
done
rm -f "$OUT/baseline.zeb"
run "tar c (no compression)" "$INPUT" "$OUT/plain.tar" tar -C "$CORPUS" -cf "$OUT/plain.tar" usr
rm -f "$OUT/plain.tar"
for level in 1 3; do
  run "zstd -T0 -$level" "$TARSIZE" "$OUT/z$level.tar.zst" zstd -q -T0 -$level "$TARBALL" -o "$OUT/z$level.tar.zst"
  run "tar | zstd -T0 -$level" "$INPUT" "$OUT/z$level.tar.zst" \
    sh -c "tar -C '$CORPUS' -cf - usr | zstd -q -T0 -$level -o '$OUT/z$level.tar.zst'"
done
run "lz4 -1" "$TARSIZE" "$OUT/l.tar.lz4" lz4 -q -1 "$TARBALL" "$OUT/l.tar.lz4"
run "tar | lz4 -1" "$INPUT" "$OUT/l.tar.lz4" sh -c "tar -C '$CORPUS' -cf - usr | lz4 -q -1 - '$OUT/l.tar.lz4'"
run "xz -T0 -6" "$TARSIZE" "$OUT/x.tar.xz" sh -c "xz -q -T0 -6 -c '$TARBALL' >'$OUT/x.tar.xz'"
[ "$SEVENZIP_ROWS" = 0 ] || run "7z a" "$INPUT" "$OUT/a.7z" sh -c "cd '$CORPUS' && 7z a -bd '$OUT/a.7z' usr"
fi
if [ "$SEVENZIP_ROWS" != 0 ]; then
# 7z written by zeb: in each mode under the default memory budget, at 256 MiB and at 1 GiB (about
# what the peer takes), and balanced with room for several blocks at once; the peer at its default
# level, all cores.
run "7z a -mx5" "$INPUT" "$OUT/mx5.7z" sh -c "cd '$CORPUS' && 7z a -bd -mx5 '$OUT/mx5.7z' usr"
for mode in "${MODES[@]}"; do
  run "zeb c $mode -o .7z" "$INPUT" "$OUT/$mode.7z" "$ZEB" c "$CORPUS/usr" -o "$OUT/$mode.7z" --mode "$mode" --quiet
  for memory in 256M 1G; do
    run "zeb c $mode .7z $memory" "$INPUT" "$OUT/$mode-$memory.7z" \
      "$ZEB" c "$CORPUS/usr" -o "$OUT/$mode-$memory.7z" --mode "$mode" --memory $memory --quiet
    rm -f "$OUT/$mode-$memory.7z"
  done
done
run "zeb c balanced .7z 8 GiB" "$INPUT" "$OUT/wide.7z" \
  "$ZEB" c "$CORPUS/usr" -o "$OUT/wide.7z" --mode balanced --memory 8G --quiet
for name in mx5 wide "${MODES[@]}"; do rm -f "$OUT/$name.7z"; done
fi

if [ "$SEVENZIP_ONLY" != 1 ]; then
for mode in "${MODES[@]}"; do
  run "zeb t $mode" "$INPUT" - "$ZEB" t "$OUT/$mode.zeb" --quiet
done
for mode in "${MODES[@]}"; do
  run "zeb x $mode" "$INPUT" "$SCRATCH" "$ZEB" x "$OUT/$mode.zeb" -o "$SCRATCH" --quiet
done
run "tar x (no compression)" "$INPUT" "$SCRATCH" tar -C "$SCRATCH" -xf "$TARBALL"
for level in 1 3; do
  run "zstd -d (-$level)" "$TARSIZE" "$SCRATCH/c.tar" zstd -q -d "$OUT/z$level.tar.zst" -o "$SCRATCH/c.tar"
done
run "zstd -d | tar x (-1)" "$INPUT" "$SCRATCH" sh -c "zstd -q -dc '$OUT/z1.tar.zst' | tar -C '$SCRATCH' -xf -"
run "lz4 -d" "$TARSIZE" "$SCRATCH/c.tar" lz4 -q -d "$OUT/l.tar.lz4" "$SCRATCH/c.tar"
run "lz4 -d | tar x" "$INPUT" "$SCRATCH" sh -c "lz4 -q -dc '$OUT/l.tar.lz4' | tar -C '$SCRATCH' -xf -"
run "xz -d -T0" "$TARSIZE" "$SCRATCH/c.tar" sh -c "xz -q -d -T0 -c '$OUT/x.tar.xz' >'$SCRATCH/c.tar'"
[ "$SEVENZIP_ROWS" = 0 ] || run "7z x" "$INPUT" "$SCRATCH" 7z x -bd "$OUT/a.7z" -o"$SCRATCH"
fi
rm -rf "$SCRATCH"

# --- Table -----------------------------------------------------------------------------------
printf '\n%-26s %9s %8s %5s %9s %14s %7s %9s\n' command "wall s" "cpu s" "c/w" "MB/s" "output bytes" "ratio" \
  "peak RSS"
for label in "${ORDER[@]}"; do
  awk -v l="$label" -v w="${WALL[$label]}" -v u="${CPU[$label]}" -v b="${INBYTES[$label]}" -v s="${SIZE[$label]}" \
    -v r="${RSS[$label]}" -v c="$label" 'BEGIN {
      ratio = (s == "-" || l ~ / [xt]( |$)|-d/) ? "-" : sprintf("%.4f", s / b)
      printf "%-26s %9.3f %8.2f %5.2f %9.1f %14s %7s %7.0f M\n", c, w, u, u / w, b / w / 1e6, s, ratio, r / 1024 }'
done
echo "MB/s is the corpus (or tar) size over the wall time; ratio is output over input size; cpu s is the"
echo "user and system time of the fastest run, c/w that over its wall time. Load at the end:" \
  "$(cut -d' ' -f1-3 /proc/loadavg)."

compare() {  # "ours" "peer": time (and CPU, where both were timed as rows) and size of ours over the peer's
  [ -n "${WALL[$1]:-}" ] && [ -n "${WALL[$2]:-}" ] || return 0
  awk -v a="${WALL[$1]}" -v b="${WALL[$2]}" -v ca="${CPU[$1]:-}" -v cb="${CPU[$2]:-}" -v sa="${SIZE[$1]:-}" \
    -v sb="${SIZE[$2]:-}" -v x="$1" -v y="$2" 'BEGIN {
    cpu = (ca > 0 && cb > 0) ? sprintf(", cpu %.2f", ca / cb) : ""
    size = (sa ~ /^[0-9]+$/ && sb ~ /^[0-9]+$/ && x !~ / [xt] /) ? sprintf(", size %.3f", sa / sb) : ""
    printf "  %-34s / %-22s time %.2f%s%s\n", x, y, a / b, cpu, size }'
}
echo
echo "ours/peer (time below 1 is faster, size below 1 is smaller):"
compare "zeb c lightning --no-verify" "tar | zstd -T0 -1"
compare "zeb c lightning" "tar | zstd -T0 -1"
compare "zeb c lightning --no-verify" "zstd -T0 -1"
compare "zeb c balanced --no-verify" "tar | zstd -T0 -3"
compare "zeb c balanced" "tar | zstd -T0 -3"
compare "zeb c compact --no-verify" "tar | zstd -T0 -3"
for mode in "${MODES[@]}"; do compare "zeb c $mode --no-verify" "baseline c $mode --no-verify"; done
compare "zeb c balanced" "zstd -T0 -1"
compare "zeb c compact" "xz -T0 -6"
compare "zeb c compact" "7z a"
for mode in "${MODES[@]}"; do
  compare "zeb c $mode -o .7z" "7z a -mx5"
  for memory in 256M 1G; do compare "zeb c $mode .7z $memory" "7z a -mx5"; done
done
compare "zeb c balanced .7z 8 GiB" "7z a -mx5"
for mode in lightning balanced compact; do compare "zeb x $mode" "zstd -d | tar x (-1)"; done
for mode in lightning balanced compact; do compare "zeb t $mode" "zstd -d (-1)"; done
compare "zeb x lightning" "lz4 -d | tar x"

# --- Memory on one large input -----------------------------------------------------------------
if [ "$BIG_GIB" -gt 0 ] && [ "$SEVENZIP_ONLY" != 1 ]; then
  BIG=$RUN_DIR/big
  rm -rf "$BIG" && mkdir -p "$BIG/in"
  while [ "$(stat -c %s "$BIG/in/large.bin" 2>/dev/null || echo 0)" -lt $((BIG_GIB << 30)) ]; do
    cat "$TARBALL" >>"$BIG/in/large.bin"
  done
  truncate -s $((BIG_GIB << 30)) "$BIG/in/large.bin"
  echo
  echo "one file of $BIG_GIB GiB (default memory budget 512 MiB):"
  for step in c x; do
    if [ $step = c ]; then
      set -- "$ZEB" c "$BIG/in" -o "$BIG/large.zeb" --quiet
    else
      set -- "$ZEB" x "$BIG/large.zeb" -o "$BIG/out" --quiet
    fi
    start=$(date +%s.%N)
    "$TIME" -f '%M' -o "$WORK/rss" "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v r="$(tail -n 1 "$WORK/rss")" -v g="$BIG_GIB" -v c="zeb $step balanced" 'BEGIN {
      printf "  %-20s %8.3f s %8.1f MB/s  peak RSS %6.0f MiB\n", c, e - s, g * 1073741824 / (e - s) / 1e6, r / 1024 }'
  done
  rm -rf "$BIG"
fi

# --- 7z of one large file ----------------------------------------------------------------------
# A file of each size in SEVENZIP_FILES: the first 64 MiB of the corpus tar, then a hole (zeros,
# nothing on disk), so that the run stays short. The peer and zeb in each mode, at the default
# budget and at 256 MiB: time, peak memory, and whether the peak stays within the budget plus 64 MiB.
# one LABEL BUDGET_MIB COMMAND...: a row of the table, the budget 0 for the peer; its wall time is
# kept for the ratios.
one() {
  local label=$1 budget=$2 start end
  shift 2
  rm -f "$ONE/out.7z"
  start=$(date +%s.%N)
  local status=0
  "$TIME" -f '%M' -o "$WORK/rss" "$@" >/dev/null 2>"$WORK/stderr" || status=$?
  end=$(date +%s.%N)
  if [ "$status" != 0 ]; then  # an older build may refuse the file or run out of memory: say so and go on
    printf '  %-34s failed (exit %s) after %.1f s: %s\n' "$label" "$status" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" "$(grep -v '^Command' "$WORK/stderr" | head -n 1)"
    return 0
  fi
  WALL[$label]=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  awk -v l="$label" -v w="${WALL[$label]}" -v r="$(tail -n 1 "$WORK/rss")" -v s="$(stat -c %s "$ONE/out.7z")" \
    -v m="$budget" 'BEGIN {
      within = m == 0 ? "-" : (r / 1024 <= m + 64 ? "yes" : "no")
      printf "  %-34s %9.3f %8.0f M %14s %s\n", l, w, r / 1024, s, within }'
}
if [ -n "$SEVENZIP_FILES" ]; then
  ONE=$RUN_DIR/one
  echo
  echo "7z of one large file (a 64 MiB slice of the corpus, then zeros); load $(cut -d' ' -f1-3 /proc/loadavg):"
  printf '  %-34s %9s %10s %14s %s\n' command "wall s" "peak RSS" "output bytes" "within budget + 64 MiB"
  for bytes in $SEVENZIP_FILES; do
    rm -rf "$ONE" && mkdir -p "$ONE"
    head -c $((64 << 20)) "$TARBALL" >"$ONE/large.bin"
    truncate -s "$bytes" "$ONE/large.bin"
    name=$(awk -v b="$bytes" 'BEGIN { printf (b >= 1e9 ? "%.0f GB" : "%.0f MB"), (b >= 1e9 ? b / 1e9 : b / 1e6) }')
    one "7z a -mx5, $name" 0 7z a -bd -mx5 "$ONE/out.7z" "$ONE/large.bin"
    for mode in "${MODES[@]}"; do
      one "zeb c $mode .7z, $name" 512 "$ZEB" c "$ONE/large.bin" -o "$ONE/out.7z" --mode "$mode" --quiet
      one "zeb c $mode .7z 256M, $name" 256 \
        "$ZEB" c "$ONE/large.bin" -o "$ONE/out.7z" --mode "$mode" --memory 256M --quiet
    done
    for mode in "${MODES[@]}"; do
      for memory in "" " 256M"; do compare "zeb c $mode .7z$memory, $name" "7z a -mx5, $name"; done
    done
  done
  rm -rf "$ONE"
fi
