#!/usr/bin/env bash
# Huge name sets: the longest silence of the progress line, how soon Ctrl+C is answered, and the
# peak memory, of `zeb` on three large trees of empty files, beside the peer tools' memory.
#
# Usage: bench/huge_names_bench.sh WORK-DIR
# Environment:
#   ZEB       native zeb (default build/native/cli/zeb)
#   ZEB_EXE   win64 zeb.exe; when given, the silences and the memory are measured under Wine too
#   PARTS     of: gaps sigint memory (default all)
#   COMMANDS  the memory part's commands, of: c l t x (default all)
#   WINEPREFIX as for wine64 (default WORK-DIR/wineprefix)
# The trees (in WORK-DIR, about 1.3 M files, 600 MB of names and inodes; kept for later runs):
#   s1m       1,000,000 empty files in one folder
#   s100kdir  100,000 folders of one empty file
#   s300kcjk  300,000 empty files with 200-unit CJK and emoji paths (60 + 60 + 97 units)
# Every line gives the load average when its command started: timings are only as good as the
# machine is quiet. Delete WORK-DIR afterwards: the trees and archives take about 2 GB.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mkdir -p "$1" && cd "$1" && pwd)
ZEB=${ZEB:-$ROOT/build/native/cli/zeb}
ZEB_EXE=${ZEB_EXE:-}
PARTS=${PARTS:-"gaps sigint memory"}
COMMANDS=${COMMANDS:-"c l t x"}
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-$WORK/wineprefix}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winealsa.drv=d"
GAPS="python3 $ROOT/bench/output_gaps.py"
cd "$WORK"

make_tree() {  # make_tree SHAPE
  [ -d "$1" ] && return
  python3 - "$1" <<'EOF'
import os, sys
shape = sys.argv[1]
def touch(p):
    os.close(os.open(p, os.O_CREAT | os.O_WRONLY, 0o644))
if shape == "s1m":
    os.makedirs(shape)
    for f in range(1000000): touch(f"{shape}/f{f:07d}")
elif shape == "s100kdir":
    for d in range(100000):
        os.makedirs(f"{shape}/d{d:06d}"); touch(f"{shape}/d{d:06d}/f")
elif shape == "s300kcjk":
    cjk = [chr(c) for c in range(0x4E00, 0x4E00 + 2000)]
    emoji = [chr(c) for c in range(0x1F600, 0x1F640)]
    n = 0
    for a in range(10):
        d1 = "".join(cjk[(a * 7 + i) % 2000] for i in range(60))
        for b in range(30):
            d2 = "".join(cjk[(a * 131 + b * 17 + i * 3) % 2000] for i in range(60))
            os.makedirs(f"{shape}/{d1}/{d2}")
            for f in range(1000):
                name = ("".join(cjk[(n + i * 11) % 2000] for i in range(50)) +
                        "".join(emoji[(n + i) % 64] for i in range(20)) + f"_{n:06d}")
                touch(f"{shape}/{d1}/{d2}/{name}"); n += 1
EOF
}

load() { cut -d' ' -f1 /proc/loadavg; }

# The archives every run reads, made once by the native zeb.
make_archive() {  # make_archive SHAPE FORMAT
  [ -f "$1.$2" ] || "$ZEB" c "$1" -o "$1.$2" --quiet >/dev/null
}

gap() {  # gap native|wine LABEL ARGS...: the longest silence of the progress line of one command
  local where=$1 label=$2
  shift 2
  rm -rf out.* xout
  # Standard output (a listing's lines) goes elsewhere: only the progress line is timed.
  if [ "$where" = wine ]; then
    $GAPS --label "$where $label" -- sh -c 'exec "$@" >/dev/null' sh "$WINE" "$ZEB_EXE" "$@"
  else
    $GAPS --label "$where $label" -- sh -c 'exec "$@" >/dev/null' sh "$ZEB" "$@"
  fi
  rm -rf out.* xout
}

gaps() {  # gaps native|wine
  local where=$1 f
  for f in zeb zip 7z tar tar.gz; do gap "$where" "c s1m -> .$f" c s1m -o "out.$f"; done
  for f in tar 7z zip zeb; do
    gap "$where" "l s1m.$f" l "s1m.$f"
    gap "$where" "t s1m.$f" t "s1m.$f"
    gap "$where" "x s1m.$f" x "s1m.$f" -o xout
  done
  for f in 7z zeb; do gap "$where" "c s300kcjk -> .$f" c s300kcjk -o "out.$f"; done
  gap "$where" "c s100kdir -> .7z" c s100kdir -o out.7z
  for f in tar tar.gz; do
    gap "$where" "l s100kdir.$f" l "s100kdir.$f"
    gap "$where" "t s100kdir.$f" t "s100kdir.$f"
    gap "$where" "x s100kdir.$f" x "s100kdir.$f" -o xout
  done
}

sigint() {  # how long `zeb x` takes to end after SIGINT at several moments
  local f delay
  for f in zeb zip; do
    for delay in 0.3 1 2 5; do
      rm -rf xout
      python3 - "$delay" "$ZEB" "s1m.$f" <<'EOF'
import os, signal, subprocess, sys, time
delay, zeb, archive = float(sys.argv[1]), sys.argv[2], sys.argv[3]
load = os.getloadavg()[0]
process = subprocess.Popen([zeb, "x", archive, "-o", "xout"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
time.sleep(delay)
sent = time.monotonic()
process.send_signal(signal.SIGINT)
_, err = process.communicate()
ended = time.monotonic() - sent
last = err.decode("utf-8", "replace").replace("\r", "\n").strip().split("\n")[-1][:60]
print(f"SIGINT {archive} at {delay:.1f} s: ended {ended:.2f} s later, exit {process.returncode}, "
      f"load {load:.1f} ({last!r})")
EOF
    done
  done
  rm -rf xout
}

peak() {  # peak LABEL COMMAND...: the command's maximum resident set
  local label=$1
  shift
  local before status=0
  before=$(load)
  /usr/bin/time -f "%M" -o peak.txt "$@" >/dev/null 2>err.txt || status=$?
  printf "  %-44s %8d KiB  exit %d  load %s\n" "$label" "$(tail -n 1 peak.txt)" "$status" "$before"
  rm -rf out.* xout peer.*
}

wanted() { case " $COMMANDS " in *" $1 "*) return 0 ;; esac; return 1; }

memory() {  # memory native|wine: every writer and reader of zeb on s300kcjk
  local where=$1 memory f
  # A command, not a function: /usr/bin/time runs it.
  local -a zeb=("$ZEB")
  [ "$where" != wine ] || zeb=("$WINE" "$ZEB_EXE")
  for memory in 256M 512M; do
    if wanted c; then
      for f in zeb zip 7z tar tar.gz; do
        peak "$where c -> .$f --memory $memory" "${zeb[@]}" c s300kcjk -o "out.$f" --memory "$memory"
      done
    fi
    for f in zeb zip 7z tar tar.gz; do
      ! wanted l || peak "$where l s300kcjk.$f --memory $memory" "${zeb[@]}" l "s300kcjk.$f" --memory "$memory"
      ! wanted t || peak "$where t s300kcjk.$f --memory $memory" "${zeb[@]}" t "s300kcjk.$f" --memory "$memory"
      ! wanted x ||
        peak "$where x s300kcjk.$f --memory $memory" "${zeb[@]}" x "s300kcjk.$f" -o xout --memory "$memory"
    done
  done
}

peers() {  # the peer tools on the same tree
  if wanted c; then
    peak "7z a" 7z a -bd peer.7z s300kcjk
    peak "zip -r" zip -q -r peer.zip s300kcjk
    peak "tar cf" tar cf peer.tar s300kcjk
  fi
  if wanted l; then
    peak "7z l" 7z l s300kcjk.7z
    peak "unzip -l" unzip -l s300kcjk.zip
    peak "tar tf" tar tf s300kcjk.tar
  fi
  if wanted t; then
    peak "7z t" 7z t -bd s300kcjk.7z
    peak "unzip -t" unzip -qq -t s300kcjk.zip
  fi
  if wanted x; then
    peak "7z x" 7z x -bd -oxout s300kcjk.7z
    peak "unzip -d" unzip -qq s300kcjk.zip -d xout
    peak "tar xf" tar xf s300kcjk.tar -C . --one-top-level=xout
  fi
}

# Only the trees the chosen parts read: the memory rows alone need s300kcjk.
needs() { case " $PARTS " in *" gaps "*) return 0 ;; esac; for part in "$@"; do case " $PARTS " in *" $part "*) return 0 ;; esac; done; return 1; }
if needs sigint; then
  make_tree s1m
  for f in zeb zip 7z tar; do make_archive s1m "$f"; done
fi
if needs; then
  make_tree s100kdir
  for f in tar tar.gz; do make_archive s100kdir "$f"; done
fi
if needs memory; then
  make_tree s300kcjk
  for f in zeb zip 7z tar tar.gz; do make_archive s300kcjk "$f"; done
fi

for part in $PARTS; do
  case $part in
    gaps)
      echo "== longest silence of the progress line"
      gaps native
      [ -z "$ZEB_EXE" ] || gaps wine
      ;;
    sigint)
      echo "== SIGINT during zeb x"
      sigint
      ;;
    memory)
      echo "== peak memory on s300kcjk"
      memory native
      [ -z "$ZEB_EXE" ] || memory wine
      peers
      ;;
  esac
done
