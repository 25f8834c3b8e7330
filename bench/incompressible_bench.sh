#!/usr/bin/env bash
# zeb c -o x.7z on data that does not compress, against 7z a -mx5 in the same run: one file of
# random bytes, and a folder of already-compressed files (.gz, .png, .jpg, .deb), at each size in
# SIZES, under the default memory budget and at --memory 256M. Prints per row the wall time, the
# CPU time (user + system), the cost per MB of both, the peak resident memory against the budget
# plus 64 MiB, and the ratios ours/peer; then, per input and budget, how the cost per MB of the
# largest size compares with the smallest's, and per input and size 256M against the default.
#
# Usage: bench/incompressible_bench.sh [build-dir]       (default build/bench-release)
# Environment: SIZES (MB, 10^6 bytes; default "10 40 160 320"); REPEAT (default 1) keeps the
# fastest of that many runs of each command; BUDGETS (default "default 256M"); ZEB (default the
# build's zeb) times another zeb; BEFORE names an older zeb to time on the same rows in the same
# run, each of its runs stopped after BEFORE_TIMEOUT seconds (default 300; such a row shows ">");
# MODE (default balanced) is passed to zeb as --mode and PEER_LEVEL (default 5) to 7z as -mx;
# OUT_BASE (default /dev/shm when it has room) is where the archives go.
set -euo pipefail
trap 'echo "incompressible_bench.sh: stopped at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/bench-release}
SIZES=${SIZES:-10 40 160 320}
REPEAT=${REPEAT:-1}
BUDGETS=${BUDGETS:-default 256M}
BEFORE=${BEFORE:-}
BEFORE_TIMEOUT=${BEFORE_TIMEOUT:-300}
MODE=${MODE:-balanced}
PEER_LEVEL=${PEER_LEVEL:-5}
TIME=/usr/bin/time
WORK=$BUILD/incompressible-bench

for tool in 7z openssl python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install p7zip-full openssl python3)" >&2; exit 1; }
done
[ -x "$TIME" ] || { echo "missing: $TIME (apt-get install time)" >&2; exit 1; }

if [ -z "${ZEB:-}" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLZEB_TESTS=OFF >/dev/null
  ninja -C "$BUILD" -j4 zeb >/dev/null
  ZEB=$BUILD/cli/zeb
fi

# --- Inputs ------------------------------------------------------------------------------------
# Random bytes: AES-CTR of zeros under a fixed key, the same bytes on every machine. The folder:
# files of four kinds taken in turn, each kind in byte order of its paths, until the size is
# reached: gzip files from /usr, PNG and JPEG files from /usr and /opt with PNG files made here
# (noise and gradients, deflated) beside them, and the package files in /var/cache/apt/archives.
mkdir -p "$WORK"
random_file() {  # bytes, path
  [ -f "$2" ] && [ "$(stat -c %s "$2")" = "$1" ] && return
  head -c "$1" /dev/zero | openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
    -iv 00000000000000000000000000000000 2>/dev/null >"$2.tmp"
  mv "$2.tmp" "$2"
}
compressed_folder() {  # bytes, path
  [ -f "$2.done" ] && return
  rm -rf "$2" && mkdir -p "$2"
  python3 - "$1" "$2" <<'EOF'
import os, random, shutil, struct, sys, zlib
target, out = int(sys.argv[1]), sys.argv[2]

def files(suffixes, roots):
    found = []
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if name.lower().endswith(suffixes) and os.path.isfile(path) and not os.path.islink(path) \
                        and os.path.getsize(path) > 2048:
                    found.append(path)
    return sorted(found)

def made_png(seed, width=512, height=384):
    rng = random.Random(seed)
    rows = b''.join(b'\0' + bytes(rng.getrandbits(8) if rng.random() < 0.7 else (x * 3 + y) & 255
                                  for x in range(width * 3)) for y in range(height))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 6)) + chunk(b'IEND', b''))

kinds = [files(('.gz',), ['/usr']), files(('.png',), ['/usr', '/opt']), files(('.jpg', '.jpeg'), ['/usr', '/opt']),
         files(('.deb',), ['/var/cache/apt/archives'])]
taken, total, made, turn = [0] * len(kinds), 0, 0, 0
while total < target:
    kind = turn % (len(kinds) + 1)
    turn += 1
    if kind == len(kinds):
        data = made_png(made)
        if total + len(data) > target:
            break
        with open(os.path.join(out, 'made%05d.png' % made), 'wb') as f:
            f.write(data)
        made += 1
        total += len(data)
        continue
    while taken[kind] < len(kinds[kind]) and total + os.path.getsize(kinds[kind][taken[kind]]) > target:
        taken[kind] += 1
    if taken[kind] == len(kinds[kind]):
        continue
    source = kinds[kind][taken[kind]]
    taken[kind] += 1
    shutil.copyfile(source, os.path.join(out, '%d_%05d_%s' % (kind, taken[kind], os.path.basename(source))))
    total += os.path.getsize(source)
print('%s: %d bytes, %s taken of each kind, %d PNG files made' % (out, total, taken, made))
EOF
  touch "$2.done"
}
for size in $SIZES; do
  random_file $((size * 1000000)) "$WORK/random$size.bin"
  compressed_folder $((size * 1000000)) "$WORK/compressed$size"
done

OUT_BASE=${OUT_BASE:-}
if [ -z "$OUT_BASE" ]; then
  free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -n "$free_kib" ] && [ "$free_kib" -gt $((2 * 1024 * 1024)) ]; then OUT_BASE=/dev/shm; else OUT_BASE=$WORK; fi
fi
OUT=$(mktemp -d "$OUT_BASE/incompressible-bench.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
# The page cache holds the inputs before the first measurement.
cat "$WORK"/random*.bin "$WORK"/compressed*/* >/dev/null

# --- Timing ------------------------------------------------------------------------------------
# Fastest of REPEAT runs: "wall cpu rss_kib"; with a first argument "--timeout=S", a run stopped
# after S seconds gives "> S s" as its wall time and "-" for the rest.
measure() {
  local best="" wall cpu rss limit=()
  if [[ $1 == --timeout=* ]]; then limit=(timeout "${1#--timeout=}"); shift; fi
  for _ in $(seq "$REPEAT"); do
    rm -f "$OUT/out.7z"
    if ! $TIME -f '%e %U %S %M' -o "$OUT/time" "${limit[@]}" "$@" >"$OUT/log" 2>&1; then
      if [ ${#limit[@]} -ne 0 ] && grep -q 'exited with non-zero status 124' "$OUT/time"; then echo ">${limit[1]} - -"; return; fi
      echo "failed: $* ($(head -c 300 "$OUT/log"))" >&2
      exit 1
    fi
    read -r wall user sys rss < <(tail -n 1 "$OUT/time")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "$best" ] || awk -v a="$wall" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="$wall $cpu $rss"; fi
  done
  echo "$best"
}

declare -A WALL CPU RSS
header_before=""
[ -n "$BEFORE" ] && header_before=$(printf ' | %9s %9s %7s' "before wall" "cpu" "RSS MiB")
printf '%-16s %7s %8s | %8s %8s %8s %8s %8s %s | %8s %8s | %6s %6s%s | %s\n' input MB budget wall cpu "wall/MB" \
  "cpu/MB" "RSS MiB" "<=budget+64" "peer wall" "peer cpu" "wall" "cpu" "$header_before" "load"
for kind in random compressed; do
  for size in $SIZES; do
    input=$WORK/$kind$size.bin
    [ "$kind" = compressed ] && input=$WORK/compressed$size
    read -r pwall pcpu _ < <(measure 7z a -bd -mx"$PEER_LEVEL" "$OUT/out.7z" "$input")
    for budget in $BUDGETS; do
      if [ "$budget" = default ]; then memory=(); limit=$((512 + 64)); else memory=(--memory "$budget"); limit=$((${budget%M} + 64)); fi
      load=$(cut -d' ' -f1 /proc/loadavg)
      read -r wall cpu rss < <(measure "$ZEB" c "$input" -o "$OUT/out.7z" --quiet --mode "$MODE" "${memory[@]}")
      before=""
      if [ -n "$BEFORE" ]; then
        read -r bwall bcpu brss < <(measure --timeout="$BEFORE_TIMEOUT" "$BEFORE" c "$input" -o "$OUT/out.7z" --quiet \
          --mode "$MODE" "${memory[@]}")
        [ "$brss" != - ] && brss=$((brss / 1024))
        before=$(printf ' | %11s %9s %7s' "$bwall" "$bcpu" "$brss")
      fi
      key="$kind $size $budget"
      WALL[$key]=$wall CPU[$key]=$cpu RSS[$key]=$((rss / 1024))
      within=$([ "${RSS[$key]}" -le "$limit" ] && echo yes || echo NO)
      awk -v k="$kind" -v n="$size" -v b="$budget" -v w="$wall" -v c="$cpu" -v r="${RSS[$key]}" -v in_="$within" \
        -v pw="$pwall" -v pc="$pcpu" -v l="$load" -v be="$before" 'BEGIN {
          printf "%-16s %7d %8s | %8.2f %8.2f %8.3f %8.3f %8d %-11s | %9.2f %8.2f | %6.2f %6.2f%s | %s\n",
            k, n, b, w, c, w / n, c / n, r, in_, pw, pc, w / pw, c / pc, be, l }'
    done
  done
done

echo
echo "cost per MB, the largest size against the smallest (wall, cpu):"
first=${SIZES%% *}
last=${SIZES##* }
for kind in random compressed; do
  for budget in $BUDGETS; do
    a="$kind $first $budget" b="$kind $last $budget"
    awk -v k="$kind" -v bu="$budget" -v f="$first" -v l="$last" -v w1="${WALL[$a]}" -v w2="${WALL[$b]}" \
      -v c1="${CPU[$a]}" -v c2="${CPU[$b]}" 'BEGIN {
        printf "  %-10s %-8s %d MB / %d MB: wall %.2f, cpu %.2f\n", k, bu, l, f, (w2 / l) / (w1 / f), (c2 / l) / (c1 / f) }'
  done
done
if [ "$BUDGETS" != "${BUDGETS%% *}" ]; then
  echo "each budget against the default (wall):"
  for kind in random compressed; do
    for size in $SIZES; do
      for budget in $BUDGETS; do
        [ "$budget" = default ] && continue
        awk -v k="$kind" -v n="$size" -v bu="$budget" -v w="${WALL[$kind $size $budget]}" \
          -v d="${WALL[$kind $size default]}" 'BEGIN { printf "  %-10s %4d MB %-6s %.2f\n", k, n, bu, w / d }'
      done
    done
  done
fi
