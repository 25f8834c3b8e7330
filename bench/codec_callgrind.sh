#!/usr/bin/env bash
# Instructions per input byte of the VELT levels, compress and decompress, counted by callgrind:
# repeatable on a busy machine, where wall-clock figures are not. Needs valgrind.
# Input: the first 8 MiB of text.bin and of binary.bin from codec_bench.sh's corpus (run that
# script once first). Compress counts veltEncode and the Huffman stage; decompress counts
# decodeVeltHuffInto and the block decoder (decodeVeltBlock, or decodeVeltBlockInto where the former is
# inlined into its caller).
# CACHE_SIM=1 simulates the caches and branch predictors too and prints, per input byte of the
# compress side, the D1 misses, the last-level misses and the mispredicted branches beside the
# instructions. The caches are one core's: D1 48 KiB 12-way and a last level of LL_CACHE (default
# 1 MiB 16-way, the L2; "4194304,16,64" stands for a core's share of a 32 MiB L3 shared by eight).
# Usage: bench/codec_callgrind.sh [build-dir]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench}
SAMPLE_BYTES=$((8 << 20))
CORPUS=$BUILD/corpus
[ -s "$CORPUS/text.bin" ] || { echo "no corpus in $CORPUS: run bench/codec_bench.sh first" >&2; exit 1; }
ninja -C "$BUILD" codec_bench >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
head -c "$SAMPLE_BYTES" "$CORPUS/text.bin" >"$WORK/text"
head -c "$SAMPLE_BYTES" "$CORPUS/binary.bin" >"$WORK/binary"

# Events of the first function whose name starts with $2 in report $1, in the report's column
# order (Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw Bc Bcm Bi Bim with the simulations on).
events() {
  awk -v name="$2" '{ line = $0; gsub(/\([ 0-9.]*%\)/, "", line); sub(/^ +/, "", line); n = split(line, f, " +")
                      rest = line; sub(/^ *([0-9,.]+ +)+/, "", rest); sub(/^\* +/, "", rest)
                      sub(/^\?\?\?:/, "", rest) }
                    index(rest, name) == 1 { for (i = 1; i <= n && f[i] ~ /^[0-9,.]+$/; i++) {
                      v = f[i]; gsub(",", "", v); if (v == ".") v = 0; printf "%s ", v }
                      print ""; exit }' "$1"
}

# Inclusive instruction count of the first function whose name starts with $2 in report $1.
inclusive() { events "$1" "$2" | cut -d' ' -f1; }

SIMULATE=()
if [ "${CACHE_SIM:-0}" = 1 ]; then
  SIMULATE=(--cache-sim=yes --branch-sim=yes --D1=49152,12,64 "--LL=${LL_CACHE:-1048576,16,64}")
fi
printf '%-7s %-15s %9s %9s %9s %9s %9s %9s' sample level compress velt huffman decomp huffman block
[ ${#SIMULATE[@]} = 0 ] && echo || printf ' %9s %9s %9s\n' "D1 miss" "LL miss" "br miss"
for sample in text binary; do
  for level in lightning balanced compact; do
    out=$WORK/callgrind.out
    valgrind --tool=callgrind "${SIMULATE[@]}" --callgrind-out-file="$out" "$BUILD/bench/codec_bench" --repeat 1 \
      --only "VELT $level" "$WORK/$sample" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" >"$out.txt" 2>/dev/null
    encode=$(inclusive "$out.txt" 'tolzeb::veltEncode(')
    huffEncode=$(inclusive "$out.txt" 'tolzeb::encodeVeltHuff(')
    huffDecode=$(inclusive "$out.txt" 'tolzeb::decodeVeltHuffInto(')
    blockDecode=$(inclusive "$out.txt" 'tolzeb::decodeVeltBlock(')
    blockInto=$(inclusive "$out.txt" 'tolzeb::decodeVeltBlockInto(')
    [ "${blockInto:-0}" -gt "${blockDecode:-0}" ] && blockDecode=$blockInto
    awk -v s="$sample" -v l="VELT $level" -v n="$SAMPLE_BYTES" -v e="${encode:-0}" -v he="${huffEncode:-0}" \
        -v hd="${huffDecode:-0}" -v bd="${blockDecode:-0}" \
        'BEGIN { printf "%-7s %-15s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f", s, l, (e + he) / n, e / n, he / n,
                 (hd + bd) / n, hd / n, bd / n }'
    if [ ${#SIMULATE[@]} = 0 ]; then
      echo
    else
      { events "$out.txt" 'tolzeb::veltEncode('; events "$out.txt" 'tolzeb::encodeVeltHuff('; } |
        awk -v n="$SAMPLE_BYTES" '{ for (i = 1; i <= NF; i++) t[i] += $i }
          END { printf " %9.4f %9.4f %9.4f\n", (t[5] + t[6]) / n, (t[8] + t[9]) / n, (t[11] + t[13]) / n }'
    fi
  done
done
echo "instructions per input byte; with CACHE_SIM=1 the misses are of the compress side, per input byte"
