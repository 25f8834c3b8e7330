# Shell jobs: a compress job on the command line makes the archive, deletes the job file and
# enters the history; a job handed to the running window is answered 1 and carried out; a job
# naming a missing item is answered at once and then shows its box; links in the job folder and
# device items are refused without touching what they name; a job tells what it could not start
# in one box, and a name of no job file is answered 0 and shows none.
tz_seed_settings language=en-US
source "$E2E_SOURCE_DIR/shell_jobs.sh"

# Polls for a file up to 60 s.
wait_file() {
  local end; e2e_deadline end 60000
  until [ -s "$1" ]; do
    e2e_before "$end" || tz_fail "$2"
    e2e_pause 0.1
  done
}

mkdir -p "$SCENARIO_WORK/Photos"
echo one >"$SCENARIO_WORK/Photos/a.txt"
echo two >"$SCENARIO_WORK/Photos/b.txt"
job=$(write_job 0123456789abcdef0123456789abcdef 1 "$SCENARIO_WORK/Photos")
tz_start --shell-job "$(job_winpath "$job")"
wait_file "$SCENARIO_WORK/Photos.zeb" "the compress job made no Photos.zeb"
[ -e "$job" ] && tz_fail "the job file is still there"
e2e_deadline end 60000
until grep -q 'Photos.zeb' "$TZ_DATA_DIR/history.txt" 2>/dev/null; do
  e2e_before "$end" || tz_fail "the archive did not enter the history"
  e2e_pause 0.1
done
e2e_log "ok: --shell-job compress made the archive and a history entry"

job=$(write_job 11111111111111111111111111111111 3 "$SCENARIO_WORK/Photos.zeb")
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
[ "$(tz_get reply)" = 1 ] || tz_fail "a valid job was answered $(tz_get reply)"
# The folder "Photos" is taken by the sources, so the new one is numbered.
e2e_deadline end 60000
until [ -n "$(find "$SCENARIO_WORK/Photos (2)" -name b.txt 2>/dev/null)" ]; do
  e2e_before "$end" || tz_fail "extract to folder made no \"Photos (2)\" holding b.txt"
  e2e_pause 0.1
done
e2e_log "ok: a handed-off extract job is answered 1 and extracts into a free folder beside the archive"

job=$(write_job 22222222222222222222222222222222 1 "$SCENARIO_WORK/gone.txt")
# Answered at once: the job runs after the hand-off, so its box never keeps the sender waiting.
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 3000 || tz_fail "hand-off: $(tz_get error)"
[ "$(tz_get reply)" = 1 ] || tz_fail "a job with a missing item was answered $(tz_get reply)"
gone=$(tz_winpath "$SCENARIO_WORK/gone.txt")
tz_expect_box "TOLZEB cannot find 1 selected item:\\n\\n${gone//\\/\\\\}\\n\\nIt may have been moved or renamed since the menu was opened.\\n\\nNothing was started for this request."
e2e_log "ok: a missing item is answered at once and then shows the box"

# Names in the job folder that lead elsewhere: nothing they lead to is read or deleted, and the box
# says what the name is.
unreadable="TOLZEB could not read the request from Explorer.\\n\\nThe job file was refused because"
DOCS="$SCENARIO_WORK/Documents"
mkdir -p "$DOCS/Photos"
echo "my secret document" >"$DOCS/secret.txt"
echo "holiday" >"$DOCS/Photos/holiday.jpg"
# A well-formed job (compress secret.txt) as the document a link would lead to.
python3 - "$DOCS/decoy.tzjob" "$(tz_winpath "$DOCS/secret.txt")" <<'PY'
import struct, sys
p = sys.argv[2]
data = b"TZSHJOB\0" + struct.pack("<IIIIII", 1, 1, 0, 1, 0, 0) + struct.pack("<I", len(p)) + p.encode("utf-16-le")
open(sys.argv[1], "wb").write(data)
PY
before=$(od -An -tx1 <"$DOCS/decoy.tzjob" | tr -d ' \n')
links=(
  "a symbolic link to a document|ln -s $DOCS/decoy.tzjob|it is a link to another place."
  "a hard link to a document|ln $DOCS/decoy.tzjob|it has a second name elsewhere on the disk."
  "a linked folder|ln -s $DOCS/Photos|it is a link to another place."
)
for entry in "${links[@]}"; do
  IFS='|' read -r what make why <<<"$entry"
  name=44444444444444444444444444444444.tzjob
  rm -rf "${JOBS:?}/$name"
  $make "$JOBS/$name" || tz_fail "$what: could not be made"
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$JOBS/$name")" --timeout 3000 || tz_fail "$what: $(tz_get error)"
  tz_expect_box "$unreadable $why"
  [ -L "$JOBS/$name" ] || [ -e "$JOBS/$name" ] || tz_fail "$what: the name in the job folder was removed"
  [ "$(od -An -tx1 <"$DOCS/decoy.tzjob" | tr -d ' \n')" = "$before" ] || tz_fail "$what: the document changed"
  [ -f "$DOCS/Photos/holiday.jpg" ] || tz_fail "$what: the linked folder lost its file"
  rm -rf "${JOBS:?}/$name"
  e2e_log "ok: $what is refused and its target kept"
done
tz_shot link-refused
[ -e "$DOCS/secret.zeb" ] && tz_fail "a linked job ran: secret.zeb was made"

# An item that is a device, not a file: refused before it is looked at, and the window goes on.
job=$(write_job 55555555555555555555555555555555 2 "$SCENARIO_WORK/Photos.zeb")
python3 - "$job" <<'PY'
import struct, sys
p = "COM1"
data = b"TZSHJOB\0" + struct.pack("<IIIIII", 1, 2, 0, 1, 0, 0) + struct.pack("<I", len(p)) + p.encode("utf-16-le")
open(sys.argv[1], "wb").write(data)
PY
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 3000 || tz_fail "device item: $(tz_get error)"
tz_expect_box "TOLZEB could not read the request from Explorer.\\n\\nThe job file names an item that is not a full path of a file or folder:\\nCOM1"
tz_expect "the window still answers and shows its page" 300,24=brandRed
e2e_log "ok: a device item is refused and the window stays responsive"

# Jobs run in the order they came, so a job whose box is known, sent last, shows the first box
# when none of the jobs before it showed one.
expect_no_box_before_a_known_one() {
  local job
  job=$(write_job 99999999999999999999999999999999 1 "$SCENARIO_WORK/gone.txt")
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 3000 || tz_fail "$1: $(tz_get error)"
  tz_expect_box "TOLZEB cannot find 1 selected item:\\n\\n${gone//\\/\\\\}\\n\\nIt may have been moved or renamed since the menu was opened.\\n\\nNothing was started for this request."
}

# Twelve text files to extract here: one box names the first eight and "...", and no box follows.
mkdir -p "$SCENARIO_WORK/notes"
notes=()
listed=""
for i in $(seq 1 12); do
  echo "note $i" >"$SCENARIO_WORK/notes/n$i.txt"
  notes+=("$SCENARIO_WORK/notes/n$i.txt")
  note=$(tz_winpath "$SCENARIO_WORK/notes/n$i.txt")
  if [ "$i" -le 8 ]; then listed+="${note//\\/\\\\}\\n"; fi
done
job=$(write_job 88888888888888888888888888888888 2 "${notes[@]}")
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 3000 || tz_fail "twelve notes: $(tz_get error)"
[ "$(tz_get reply)" = 1 ] || tz_fail "the job of twelve notes was answered $(tz_get reply)"
tz_expect_box "TOLZEB cannot read 12 of the selected items as archives:\\n\\n${listed}...\\n\\nNothing was started for this request."
expect_no_box_before_a_known_one "after the twelve notes"
e2e_log "ok: a job of twelve text files shows one box"

# A name of the job folder with no file behind it (made up, or taken by another instance handed
# the same job, which runs it) is answered 0 at once, takes no place and shows no box, also in a
# burst.
for i in $(seq 1 20); do
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$JOBS/6666666666666666666666666666666$(( i % 10 )).tzjob")" \
    --timeout 3000 || tz_fail "no such job file: $(tz_get error)"
  [ "$(tz_get reply)" = 0 ] || tz_fail "a name of no job file was answered $(tz_get reply)"
done
expect_no_box_before_a_known_one "after the names of no job file"
e2e_log "ok: names of no job file are answered 0 and show no box"
tz_close
