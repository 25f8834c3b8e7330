#!/usr/bin/env bash
# Compares the LZMA2 encoder and decoder with xz -1/-6 -T1 on one mixed file: a tar of
# /usr/share/doc, cut at 50 MB. Single-threaded, in one run, each figure the best of REPEAT runs
# (default 3). Prints our rows, xz's rows and the speed ratios ours/xz (above 1 is faster):
# - encode at level 1 and 6 against xz -1 -T1 and xz -6 -T1, with the size ratio;
# - decode of our own stream against xz -d -T1 of xz's stream at the same level, through the
#   whole-buffer decoder (which also pays for the fresh output buffer's pages) and in 1 MiB pieces
#   through the stream reader the 7z reader uses;
# - decode of xz's very stream (raw LZMA2, the same bytes for both), through the whole-buffer
#   decoder and through the stream reader the 7z reader uses, against xz -d -T1.
# Usage: bench/lzma_bench.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
REPEAT=${REPEAT:-3}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLZEB_BENCH=ON -DTOLZEB_TESTS=OFF >/dev/null
ninja -C "$BUILD" lzma_bench lzma_decode_bench >/dev/null

CORPUS=$BUILD/corpus
mkdir -p "$CORPUS"
if [ ! -s "$CORPUS/doc.tar" ]; then
  tar -C / -cf - usr/share/doc 2>/dev/null | head -c 50000000 >"$CORPUS/doc.tar" || true
fi
INPUT=$CORPUS/doc.tar
SIZE=$(stat -c %s "$INPUT")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "$(basename "$INPUT"): $SIZE bytes; load $(cut -d' ' -f1-3 /proc/loadavg); best of $REPEAT"

# Fastest wall time of REPEAT runs of a command, its output thrown away.
best() {
  local fastest="" start end
  for _ in $(seq "$REPEAT"); do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    fastest=$(awk -v a="$start" -v b="$end" -v f="$fastest" 'BEGIN { t = b - a; print (f == "" || t < f) ? t : f }')
  done
  echo "$fastest"
}
mbs() { awk -v s="$SIZE" -v t="$1" 'BEGIN { printf "%.2f", s / 1e6 / t }'; }

"$BUILD/bench/lzma_bench" --repeat "$REPEAT" --levels 1,6 "$INPUT" | tee "$WORK/ours"
declare -A OURS_C OURS_D OURS_P OURS_B XZ_C XZ_D XZ_B RAW_W RAW_S
for level in 1 6; do
  read -r OURS_B[$level] OURS_C[$level] OURS_D[$level] OURS_P[$level] < <(awk -v l="level $level:" 'index($0, l) {
      for (i = 1; i <= NF; ++i) {
        if ($i == "bytes") b = $(i - 1); if ($i == "compress") c = $(i + 1); if ($i == "decompress") d = $(i + 1)
        if ($i == "pieces") p = $(i + 1)
      }
      print b, c, d, p }' "$WORK/ours")
  XZ_C[$level]=$(mbs "$(best sh -c "xz -$level -T1 -c '$INPUT' >'$WORK/x$level.xz'")")
  XZ_D[$level]=$(mbs "$(best xz -d -T1 -c "$WORK/x$level.xz")")
  XZ_B[$level]=$(stat -c %s "$WORK/x$level.xz")
  dictionary=$((level == 1 ? 1 << 20 : 8 << 20))
  xz --format=raw --lzma2=preset="$level" -T1 -c "$INPUT" >"$WORK/x$level.lzma2"
  "$BUILD/bench/lzma_decode_bench" --repeat "$REPEAT" "$dictionary" "$WORK/x$level.lzma2" >"$WORK/raw$level"
  RAW_W[$level]=$(awk '$1 == "whole" { print $4 }' "$WORK/raw$level")
  RAW_S[$level]=$(awk '$1 == "stream" { print $4 }' "$WORK/raw$level")
  printf '  xz -%d -T1: %10d bytes  compress %6.2f MB/s  decompress %6.2f MB/s;' "$level" "${XZ_B[$level]}" \
    "${XZ_C[$level]}" "${XZ_D[$level]}"
  printf '  ours on its stream: whole %6.1f MB/s, stream reader %6.1f MB/s\n' "${RAW_W[$level]}" "${RAW_S[$level]}"
done

echo
echo "ours/xz, speed (above 1 is faster) and size:"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for level in 1 6; do
  printf '  encode level %d / xz -%d -T1:            %s  size %s\n' "$level" "$level" \
    "$(ratio "${OURS_C[$level]}" "${XZ_C[$level]}")" "$(ratio "${OURS_B[$level]}" "${XZ_B[$level]}")"
done
for level in 1 6; do
  printf '  decode level %d (own stream) / xz -d -T1: %s  in pieces: %s\n' "$level" \
    "$(ratio "${OURS_D[$level]}" "${XZ_D[$level]}")" "$(ratio "${OURS_P[$level]}" "${XZ_D[$level]}")"
  printf '  decode xz -%d stream, whole / xz -d -T1:  %s  stream reader: %s\n' "$level" \
    "$(ratio "${RAW_W[$level]}" "${XZ_D[$level]}")" "$(ratio "${RAW_S[$level]}" "${XZ_D[$level]}")"
done
