# shellcheck shell=bash
# Shell job files as the Explorer extension writes them, sourced after harness.sh, for the
# scenarios that hand jobs to the window themselves.
JOBS="$TZ_DATA_DIR/shelljobs"
mkdir -p "$JOBS"

# Writes a job file: $1 its 32 hex digits, $2 the operation, then the Unix paths of the items.
write_job() {
  local name=$1 operation=$2
  shift 2
  local paths=()
  local p
  for p in "$@"; do paths+=("$(tz_winpath "$p")"); done
  "$E2E_PYTHON" - "$JOBS/$name.tzjob" "$operation" "${paths[@]}" <<'PY'
import struct, sys
out, op, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
data = b"TZSHJOB\0" + struct.pack("<IIIIII", 1, op, 0, len(paths), 0, 0)
for p in paths:
    data += struct.pack("<I", len(p)) + p.encode("utf-16-le")
open(out, "wb").write(data)
PY
  echo "$JOBS/$name.tzjob"
}

# The job file as the program names it: below C:, where its data folder is, not through Z:.
job_winpath() { echo "C:\\users\\$(id -un)\\AppData\\Local\\TOLZEB\\shelljobs\\$(basename "$1")"; }
