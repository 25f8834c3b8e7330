# Boxes that quote an item too long for a line: a job whose only item is 32,767 'A's, and a job
# naming an archive that is not there, deep in folders of long names. Each box quotes the item by
# its start and its end and fits the 1600 x 1000 screen, in English, German and Japanese; each is
# kept as a screenshot.
source "$E2E_SOURCE_DIR/shell_jobs.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
screen_w=1600
screen_h=1000

# A job file with the raw items given (not made into Windows paths): $1 its 32 hex digits, $2 the
# operation.
raw_job() {
  local name=$1 operation=$2
  shift 2
  "$E2E_PYTHON" - "$JOBS/$name.tzjob" "$operation" "$@" <<'PY'
import struct, sys
out, op, paths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
paths = ["A" * 32767 if p == "LONG" else p for p in paths]
data = b"TZSHJOB\0" + struct.pack("<IIIIII", 1, op, 0, len(paths), 0, 0)
for p in paths:
    data += struct.pack("<I", len(p)) + p.encode("utf-16-le")
open(out, "wb").write(data)
PY
  echo "$JOBS/$name.tzjob"
}

deep='C:\tolzeb-missing'
for k in 1 2 3 4; do deep+='\'"$(printf 'folder-with-a-rather-long-name-%s-%.0s' "$k" {1..3})"; done
deep+='\the-archive-itself.zip'

# The next box fits the screen, whole; it is kept as a screenshot and dismissed.
expect_fitting_box() {
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" 60000 || tz_fail "$1: no box: $(tz_get error)"
  local left top width height text
  left=$(tz_get left) top=$(tz_get top) width=$(tz_get width) height=$(tz_get height) text=$(tz_get text)
  e2e_log "$1: the box is ${width}x${height} at $left,$top"
  [[ $text == *"$2"* ]] || tz_fail "$1: the box does not quote \"$2\": $text"
  [[ $text != *"$3"* ]] || tz_fail "$1: the box quotes the item whole"
  tz_expect_box_shot "$1" "" 60000
  (( left >= 0 && top >= 0 && left + width <= screen_w && top + height <= screen_h )) ||
    tz_fail "$1: the box (${width}x${height} at $left,$top) does not fit the ${screen_w}x${screen_h} screen"
}

for lang in en-US de-DE ja-JP; do
  tz_seed_settings "language=$lang"
  tz_start
  TZ_EXPECT_MS=60000 tz_expect_rail_selected "$lang: the home page is drawn" 0

  job=$(raw_job 65656565656565656565656565656501 4 LONG)
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  expect_fitting_box "$lang-item-of-32767-units" "$(printf 'A%.0s' {1..39})…$(printf 'A%.0s' {1..40})" \
    "$(printf 'A%.0s' {1..81})"

  job=$(raw_job 65656565656565656565656565656502 4 "$deep")
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  expect_fitting_box "$lang-deep-missing-archive" "the-archive-itself.zip" "name-3-"
  tz_expect_no_box "$lang: after the boxes"
  e2e_log "ok: $lang: both boxes quote the item by its ends and fit the screen"
  tz_close
done
