#!/usr/bin/env bash
# What extracting one small file costs in calls to the system, for each archive format: the
# calls counted while extracting 400 files of 1,000 bytes, less those while extracting 200, over
# 200, so that start-up and the archive's own opening cancel out.
#
# Usage: bench/extract_call_counts.sh WORK-DIR
# Environment (each part runs when its program is given):
#   ZEB       native zeb: strace -f -c of `zeb x`, per file, beside GNU tar's `tar x`
#   ZEB_EXE   win64 zeb.exe: under wine64, the Windows calls that return into zeb.exe (WINEDEBUG=+relay),
#             by function, and the Unix system calls of the whole Wine process tree (strace -f -c)
#   FORMATS   of: zeb zip 7z tar (default all)
#   MAKER     the native zeb that makes the .zeb archives (default ZEB); zip, 7z and tar archives are
#             made by the peer tools, so that every build reads the same archives
#   WINEPREFIX as for wine64 (default WORK-DIR/wineprefix)
#   REPLACE=1 also count an extraction that replaces every file of an earlier one (natively and under Wine)
#   MANY=N    also extract N files of about 1 KiB in 100 folders under Wine, beside
#             MINIMAL_WRITER (a plain program writing the same files; see its source for its arguments),
#             and print the CPU time of both (tools/cpu-time.py) and the load average: the wall
#             time is only as good as the machine is quiet. With REPLACE=1, for each of FORMATS and
#             each program given (ZEB natively, ZEB_EXE under Wine): the CPU time of extracting the N
#             files new and of extracting them again over themselves, and the ratio of the two.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mkdir -p "$1" && cd "$1" && pwd)
FORMATS=${FORMATS:-"zeb zip 7z tar"}
MAKER=${MAKER:-${ZEB:-}}
WINE=${WINE:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-$WORK/wineprefix}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winealsa.drv=d"
cd "$WORK"

make_tree() {  # make_tree DIR COUNT
  [ -d "$1" ] && return
  mkdir -p "$1"
  python3 - "$1" "$2" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    with open(os.path.join(root, "f%d.bin" % i), "wb") as f:
        f.write(os.urandom(1000))
EOF
}

make_archive() {  # make_archive N FORMAT -> prints the archive's name
  local n=$1 format=$2 name="s$1.$2"
  if [ ! -f "$name" ]; then
    case $format in
      zeb) "$MAKER" c "s$n" -o "$name" --quiet >/dev/null ;;
      zip) (cd "s$n" && zip -q -r "../$name" .) ;;
      7z) (cd "s$n" && 7z a -bd -bso0 "../$name" . >/dev/null) ;;
      tar) tar cf "$name" -C "s$n" . ;;
    esac
  fi
  echo "$name"
}

# strace -c's table: "calls" column by syscall, and the total.
strace_counts() {  # strace_counts FILE
  awk '/^------/ {next} NF >= 5 && $1 ~ /^[0-9.]+$/ {print $NF, $4}' "$1"
}

per_file_diff() {  # per_file_diff FILE200 FILE400: "name per-file" lines, largest first, and the total
  python3 - "$1" "$2" <<'EOF'
import sys
def load(path):
    counts = {}
    for line in open(path):
        name, calls = line.split()
        counts[name] = counts.get(name, 0) + int(calls)
    return counts
a, b = load(sys.argv[1]), load(sys.argv[2])
rows = sorted(((b.get(k, 0) - a.get(k, 0)) / 200.0, k) for k in set(a) | set(b) if k != "total")
rows = [(v, k) for v, k in reversed(rows) if abs(v) >= 0.05]
print("    total %.2f per file: %s" % ((b.get("total", 0) - a.get("total", 0)) / 200.0,
      ", ".join("%s %.2f" % (k, v) for v, k in rows)))
EOF
}

native_row() {  # native_row LABEL COMMAND-TEMPLATE (ARCHIVE and OUT substituted)
  local label=$1 template=$2
  for n in 200 400; do
    rm -rf "out$n"
    local archive=$3
    archive=${archive//N/$n}
    local command=${template//ARCHIVE/$archive}
    command=${command//OUT/out$n}
    mkdir -p "out$n"
    strace -f -c -o "st$n.txt" $command >/dev/null
    strace_counts "st$n.txt" >"sc$n.txt"
    if [ -n "${REPLACE:-}" ] && [ -n "${4:-}" ]; then
      # Over the files the run just wrote.
      strace -f -c -o "sr$n.txt" $command $4 >/dev/null
      strace_counts "sr$n.txt" >"sq$n.txt"
    fi
  done
  echo "  $label"
  per_file_diff sc200.txt sc400.txt
  if [ -n "${REPLACE:-}" ] && [ -n "${4:-}" ]; then
    echo "  $label, replacing every file of the run before"
    per_file_diff sq200.txt sq400.txt
  fi
}

# The Windows calls of a relay log that return into the program's own image.
relay_counts() {  # relay_counts LOG EXE
  python3 - "$1" "$2" <<'EOF'
import re, struct, sys
log, exe = sys.argv[1], sys.argv[2]
data = open(exe, "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
base = struct.unpack_from("<Q", data, pe + 24 + 24)[0]
size = struct.unpack_from("<I", data, pe + 24 + 56)[0]
call = re.compile(r"Call ([\w]+)\.(\w+)\(.*\) ret=([0-9a-fA-F]+)")
counts = {}
with open(log, errors="replace") as f:
    for line in f:
        m = call.search(line)
        if not m:
            continue
        ret = int(m.group(3), 16)
        if base <= ret < base + size:
            counts[m.group(2)] = counts.get(m.group(2), 0) + 1
for name, calls in counts.items():
    print(name, calls)
EOF
}

# The calls that reach the file system, of those relay_counts gives; the rest (memory, clocks,
# synchronisation) are listed by per_file_diff too but not summed here.
FILE_CALLS='CreateFileW|GetFullPathNameW|GetFileInformationByHandleEx|GetFileInformationByHandle|GetFileAttributesW|GetFileAttributesExW|GetFileType|WriteFile|ReadFile|SetFileTime|MoveFileExW|CloseHandle|SetFileInformationByHandle|DeleteFileW|CreateDirectoryW|RemoveDirectoryW|SetFileAttributesW|FlushFileBuffers|SetFilePointerEx|SetEndOfFile|GetFileSizeEx|GetFileTime|FindFirstFileExW|FindNextFileW|FindClose|DeviceIoControl|NtCreateFile|NtSetInformationFile|NtQueryInformationFile'

wine_rows() {  # wine_rows FORMAT
  local archive
  for n in 200 400; do
    archive=$(make_archive "$n" "$1")
    rm -rf "w$n"
    WINEDEBUG=+relay "$WINE" "$ZEB_EXE" x "$archive" -o "w$n" --quiet 2>"relay$n.log" >/dev/null
    relay_counts "relay$n.log" "$ZEB_EXE" >"rc$n.txt"
    grep -E "^($FILE_CALLS) " "rc$n.txt" | awk '{s += $2} END {print "total", s + 0}' >>"rc$n.txt"
    rm -f "relay$n.log"
    rm -rf "w$n"
    WINEDEBUG=-all strace -f -c -o "wst$n.txt" "$WINE" "$ZEB_EXE" x "$archive" -o "w$n" --quiet >/dev/null 2>&1
    strace_counts "wst$n.txt" >"wsc$n.txt"
    if [ -n "${REPLACE:-}" ]; then
      # Over the files the strace run just wrote.
      WINEDEBUG=+relay "$WINE" "$ZEB_EXE" x "$archive" -o "w$n" --quiet --overwrite overwrite 2>"relay$n.log" >/dev/null
      relay_counts "relay$n.log" "$ZEB_EXE" >"rr$n.txt"
      grep -E "^($FILE_CALLS) " "rr$n.txt" | awk '{s += $2} END {print "total", s + 0}' >>"rr$n.txt"
      rm -f "relay$n.log"
    fi
    rm -rf "w$n"
  done
  echo "  zeb.exe x, Windows calls into zeb.exe (total: the file-system calls, reads of the archive included)"
  per_file_diff rc200.txt rc400.txt
  if [ -n "${REPLACE:-}" ]; then
    echo "  zeb.exe x --overwrite overwrite over the files of an earlier run, Windows calls into zeb.exe"
    per_file_diff rr200.txt rr400.txt
  fi
  echo "  zeb.exe x under wine64, Unix system calls"
  per_file_diff wsc200.txt wsc400.txt
}

make_tree s200 200
make_tree s400 400
if [ -n "${ZEB_EXE:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDEBUG=-all "$WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
fi
for format in $FORMATS; do
  echo "== $format"
  make_archive 200 "$format" >/dev/null
  make_archive 400 "$format" >/dev/null
  if [ -n "${ZEB:-}" ]; then
    native_row "zeb x, native, system calls" "$ZEB x ARCHIVE -o OUT --quiet" "sN.$format" "--overwrite overwrite"
  fi
  if [ -n "${ZEB_EXE:-}" ]; then
    wine_rows "$format"
  fi
done
if [ -n "${ZEB:-}" ]; then
  echo "== GNU tar x of the tar, native, system calls"
  native_row "tar x" "tar xf ARCHIVE -C OUT" "sN.tar"
fi

if [ -n "${MANY:-}" ] && { [ -n "${ZEB_EXE:-}" ] || [ -n "${ZEB:-}" ]; }; then
  if [ ! -d many ]; then
    python3 - many "$MANY" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for d in range(100):
    os.makedirs(os.path.join(root, "d%d" % d), exist_ok=True)
for i in range(count):
    with open(os.path.join(root, "d%d" % (i % 100), "file%d.txt" % i), "wb") as f:
        f.write(os.urandom(1000))
EOF
  fi
  [ -f many.zeb ] || "$MAKER" c many -o many.zeb --quiet >/dev/null
fi

# The CPU seconds (user + system) of a command and of everything it started, Wine's server included.
cpu_seconds() {
  python3 "$ROOT/tools/cpu-time.py" run "$@" 2>&1 >/dev/null | sed -n 's/.*user \([0-9.]*\) s, system \([0-9.]*\) s.*/\1 \2/p' |
    awk '{printf "%.2f", $1 + $2}'
}

replace_ratio() {  # replace_ratio LABEL FORMAT PROGRAM...: new, then over the files just written
  local label=$1 format=$2
  shift 2
  local archive=many.$format
  rm -rf rmany
  local new replaced
  new=$(cpu_seconds "$@" x "$archive" -o rmany --quiet)
  replaced=$(cpu_seconds "$@" x "$archive" -o rmany --quiet --overwrite overwrite)
  rm -rf rmany
  echo "  $label $format: new $new s, replacing $replaced s, ratio $(awk -v a="$replaced" -v b="$new" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')"
}

if [ -n "${MANY:-}" ] && [ -n "${REPLACE:-}" ]; then
  echo "== $MANY files of 1,000 bytes in 100 folders: CPU time new and replacing (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  for format in $FORMATS; do
    case $format in
      zip) [ -f many.zip ] || (cd many && zip -q -r ../many.zip .) ;;
      7z) [ -f many.7z ] || (cd many && 7z a -bd -bso0 ../many.7z . >/dev/null) ;;
      tar) [ -f many.tar ] || tar cf many.tar -C many . ;;
    esac
    if [ -n "${ZEB:-}" ]; then replace_ratio "zeb x, native," "$format" "$ZEB"; fi
    if [ -n "${ZEB_EXE:-}" ]; then WINEDEBUG=-all replace_ratio "zeb.exe x, wine64," "$format" "$WINE" "$ZEB_EXE"; fi
  done
  echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi

if [ -n "${MANY:-}" ] && [ -n "${ZEB_EXE:-}" ]; then
  echo "== $MANY files of 1,000 bytes in 100 folders under wine64"
  echo "  load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  rm -rf wmany
  WINEDEBUG=-all python3 "$ROOT/tools/cpu-time.py" "zeb.exe x many.zeb" "$WINE" "$ZEB_EXE" x many.zeb -o wmany --quiet
  rm -rf wmany
  if [ -n "${MINIMAL_WRITER:-}" ]; then
    rm -rf wmin
    WINEDEBUG=-all python3 "$ROOT/tools/cpu-time.py" "plain writer" "$WINE" "$MINIMAL_WRITER" wmin "$MANY"
    rm -rf wmin
  fi
  echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
fi
