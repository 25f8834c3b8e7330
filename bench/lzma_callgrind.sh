#!/usr/bin/env bash
# Instructions per output byte of the LZMA2 decoder against xz -d -T1, counted by callgrind on the
# very same streams: repeatable on a busy machine, where wall-clock figures are not. Needs valgrind.
# Samples: the first 8 MiB of lzma_bench.sh's doc.tar (documentation, much of it already
# compressed) and of a tar of /usr/include (plain text, long matches), each packed by xz at
# presets 1 and 6. Columns: ours through the whole-buffer decoder and through the stream reader
# (1 MiB pieces, as the 7z reader takes them), counting the decoder alone; xz's whole process
# (start-up and its CRC-64 check included, about 0.6 per byte), then ours/xz.
# Usage: bench/lzma_callgrind.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
SAMPLE_BYTES=$((8 << 20))
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLZEB_BENCH=ON -DTOLZEB_TESTS=OFF >/dev/null
ninja -C "$BUILD" lzma_decode_bench >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
if [ -s "$BUILD/corpus/doc.tar" ]; then
  head -c "$SAMPLE_BYTES" "$BUILD/corpus/doc.tar" >"$WORK/doc"
else
  tar -C / -cf - usr/share/doc 2>/dev/null | head -c "$SAMPLE_BYTES" >"$WORK/doc" || true
fi
tar -C / -cf - usr/include 2>/dev/null | head -c "$SAMPLE_BYTES" >"$WORK/include" || true

# Inclusive instruction count of the first function whose name starts with $2 in report $1.
inclusive() {
  awk -v name="$2" '{ line = $0; sub(/^ *[0-9,]+ \([^)]*\) +(\* +)?/, "", line); sub(/^\?\?\?:/, "", line) }
                    index(line, name) == 1 { gsub(",", "", $1); print $1; exit }' "$1"
}
total() { awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$1"; }

printf '%-8s %-7s %9s %9s %9s %9s\n' sample preset whole stream xz ours/xz
for sample in doc include; do
  size=$(stat -c %s "$WORK/$sample")
  for preset in 1 6; do
    dictionary=$((preset == 1 ? 1 << 20 : 8 << 20))
    xz --format=raw --lzma2=preset="$preset" -T1 -c "$WORK/$sample" >"$WORK/raw"
    xz -"$preset" -T1 -c "$WORK/$sample" >"$WORK/packed.xz"
    out=$WORK/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" "$BUILD/bench/lzma_decode_bench" --repeat 1 \
      "$dictionary" "$WORK/raw" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" >"$out.txt" 2>/dev/null
    whole=$(inclusive "$out.txt" 'tolzeb::lzma2Decode(')
    stream=$(inclusive "$out.txt" 'tolzeb::LzmaStreamReader::read(')
    valgrind --tool=callgrind --callgrind-out-file="$out.xz" xz -d -T1 -c "$WORK/packed.xz" >/dev/null 2>&1
    callgrind_annotate "$out.xz" >"$out.xz.txt" 2>/dev/null
    peer=$(total "$out.xz.txt")
    awk -v s="$sample" -v p="$preset" -v n="$size" -v w="${whole:-0}" -v r="${stream:-0}" -v x="${peer:-0}" \
      'BEGIN { printf "%-8s %-7s %9.2f %9.2f %9.2f %9.2f\n", s, p, w / n, r / n, x / n, w / x }'
  done
done
echo "instructions per output byte"
