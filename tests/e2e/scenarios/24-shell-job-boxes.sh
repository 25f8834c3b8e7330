# What the window tells of a shell job it could not carry out whole, as the user meets it, in
# English, Polish and Greek, each box kept as a screenshot: of a job of password-protected archives
# the first opens in the viewer and every other one is named; a job naming a missing item says
# that nothing of it ran, its last sentence agreeing with the count; a job of an archive and a text
# file says that the rest ran; a job file that cannot be read says why in a sentence of its own,
# and a hard-linked one that it has a second name; job files that cannot be read and job files
# another program still writes are told together in one box once the other jobs are done, the
# files still being written are left to their writer, and one job handed over many times is taken
# once.
source "$E2E_SOURCE_DIR/extract_steps.sh"
source "$E2E_SOURCE_DIR/shell_jobs.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
LOCALES="$E2E_SOURCE_DIR/../../locales"

input="$SCENARIO_WORK/input"
mkdir -p "$input" "$SCENARIO_WORK/locked" "$SCENARIO_WORK/mixed"
printf 'secret\n' >"$input/a.txt"
TZ_ZEB_STDIN="pass word" tz_zeb_create "$(tz_winpath "$input/a.txt")" -o "$(tz_winpath "$SCENARIO_WORK/locked.zeb")" \
  --encrypt --password-stdin --kdf-iterations 100000
locked=()
for i in $(seq -w 1 12); do
  cp "$SCENARIO_WORK/locked.zeb" "$SCENARIO_WORK/locked/L$i.zeb"
  locked+=("$SCENARIO_WORK/locked/L$i.zeb")
done
"$E2E_PYTHON" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("c.txt", "three\n")' "$SCENARIO_WORK/mixed/docs.zip"
printf 'not an archive\n' >"$SCENARIO_WORK/mixed/notes.txt"
# What the busy job files will hold once their writer is done: a test of the zip.
mv "$(write_job dddddddddddddddddddddddddddddd01 4 "$SCENARIO_WORK/mixed/docs.zip")" "$SCENARIO_WORK/test-docs.tzjob"

# The box text a language gives (line breaks and backslashes escaped as the driver reports them):
# $1 the language, $2 what the box is about, then its Unix paths or counts.
expected_box() {
  local lang=$1 kind=$2
  shift 2
  local args=() a
  for a in "$@"; do
    if [ -e "$a" ] || [[ $a == /* ]]; then args+=("$(tz_winpath "$a")"); else args+=("$a"); fi
  done
  "$E2E_PYTHON" - "$LOCALES/$lang.json" "$lang" "$kind" "${args[@]}" <<'PY'
import json, sys
catalogue, lang, kind, args = json.load(open(sys.argv[1], encoding="utf-8"))["dialog"], sys.argv[2], sys.argv[3], sys.argv[4:]

def form(n):  # the plural rules of the three languages
    if lang == "pl-PL":
        if n == 1: return "one"
        return "few" if n % 10 in (2, 3, 4) and n % 100 not in (12, 13, 14) else "many"
    return "one" if n == 1 else "other"

def counted(key, n): return catalogue[key][form(n)].replace("{count}", str(n))
def lines(items): return "".join(p + "\n" for p in items[:8]) + ("...\n" if len(items) > 8 else "")

if kind == "password":
    text = (counted("shell_password_others", len(args)) + lines(args))[:-1] + "\n\n" + catalogue["shell_rest_opened"]
elif kind == "missing":
    text = counted("shell_missing", len(args)) + lines(args) + counted("shell_missing_tail", len(args)) + "\n\n" + \
        catalogue["shell_nothing_started"]
elif kind == "unreadable":
    text = catalogue["shell_request_unreadable"].replace("{reason}", args[0])
elif kind == "unreadable-and-busy":
    unreadable, busy, reasons = int(args[0]), int(args[1]), args[2:]
    text = counted("shell_requests_unreadable", unreadable) + " ".join(reasons) + "\n\n" + \
        counted("shell_jobs_busy", busy)
elif kind == "not-an-archive":
    text = catalogue["not_an_archive"].replace("{path}", args[0]) + "\n\n" + catalogue["shell_rest_started"]
print(text.replace("\\", "\\\\").replace("\n", "\\n"), end="")
PY
}

# Polls up to 60 s for a file holding the line $2.
wait_line() {
  local end; e2e_deadline end 60000
  until grep -qx "$2" "$1" 2>/dev/null; do
    e2e_before "$end" || tz_fail "$3"
    e2e_pause 0.1
  done
}

# The viewer with a protected archive: its password card (408..540) stands above the entries card.
expect_locked() { tz_expect "$1" "135,549=windowBackground" "141,480=white"; }

for lang in en-US pl-PL el-GR; do
  tz_seed_settings "language=$lang" previewPane=0
  tz_start
  TZ_EXPECT_MS=60000 tz_expect_rail_selected "$lang: the home page is drawn" 0

  # Twelve protected archives to extract: the first opens for its password, the other eleven are
  # named, the first eight of them listed.
  job=$(write_job aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa01 2 "${locked[@]}")
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  [ "$(tz_get reply)" = 1 ] || tz_fail "$lang: the job of protected archives was answered $(tz_get reply)"
  tz_expect_box_shot "$lang-password-others" "$(expected_box "$lang" password "${locked[@]:1}")"
  expect_locked "$lang: the viewer asks for the first archive's password"
  tz_shot "$lang-viewer-first-archive"
  [ -z "$(find "$SCENARIO_WORK/locked" -name a.txt)" ] || tz_fail "$lang: a protected archive was extracted"
  e2e_log "ok: $lang: the first protected archive is open, the other eleven are named"

  # Six job files another program keeps writing, tried again while the other jobs go on; meanwhile
  # one job is handed over seventy times: it keeps its one place while it waits, and once it is read
  # (and gone) the hand-offs of it are answered 0, a file nobody holds. One box tells the junk and
  # the busy files once the jobs are done. The window is minimised while they come, and restored
  # for the box.
  busy=()
  for n in 1 2 3 4 5 6; do
    busy+=("$JOBS/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb$n.tzjob")
    rm -f "${busy[-1]}"
  done
  busy_paths=()
  for file in "${busy[@]}"; do busy_paths+=("$(job_winpath "$file")"); done
  timeout -k 5 120 "$E2E_WINE" "$TZDRIVE" hold "$(tz_winpath "$SCENARIO_WORK/test-docs.tzjob")" 60000 \
    "${busy_paths[@]}" </dev/null >"$SCENARIO_WORK/held.out" 2>>"$TZ_LOG" &
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $!"
  wait_line "$SCENARIO_WORK/held.out" held=6 "$lang: the job files could not be held open"
  copy=$(write_job cccccccccccccccccccccccccccccc01 4 "$SCENARIO_WORK/mixed/docs.zip")
  # Junk with job names among them: three of 4 bytes, one with another signature.
  junk_paths=()
  for n in 1 2 3; do
    printf 'junk' >"$JOBS/ffffffffffffffffffffffffffffff0$n.tzjob"
    junk_paths+=("$(job_winpath "$JOBS/ffffffffffffffffffffffffffffff0$n.tzjob")")
  done
  foreign=$(write_job ffffffffffffffffffffffffffffff04 4 "$SCENARIO_WORK/mixed/docs.zip")
  printf 'X' | dd of="$foreign" bs=1 count=1 conv=notrunc status=none
  junk_paths+=("$(job_winpath "$foreign")")
  paths=("${busy_paths[@]}" "${junk_paths[@]}")
  for _ in $(seq 1 70); do paths+=("$(job_winpath "$copy")"); done
  tz_drive show "$TZ_MAIN_CLASS" minimize || tz_fail "$lang: minimising: $(tz_get error)"
  tz_drive flood "$TZ_MAIN_CLASS" 0 1 "${paths[@]}" || tz_fail "$lang: the hand-offs: $(tz_get error)"
  flood_out=$TZ_OUT
  tz_drive show "$TZ_MAIN_CLASS" restore || tz_fail "$lang: restoring: $(tz_get error)"
  TZ_OUT=$flood_out
  [ "$(tz_get unanswered)" = 0 ] && [ "$(tz_get replies2)" = 0 ] &&
    [ "$(( $(tz_get replies0) + $(tz_get replies1) ))" = 80 ] ||
    tz_fail "$lang: 80 hand-offs were answered 1 $(tz_get replies1), 2 $(tz_get replies2), 0 $(tz_get replies0) times"
  tz_expect_box_shot "$lang-unreadable-and-busy" "$(expected_box "$lang" unreadable-and-busy 4 6 \
    "The job file is shorter than its own header." "The job file does not start with the expected signature.")" 60000
  for file in "${busy[@]}"; do [ -f "$file" ] || tz_fail "$lang: a job file still being written was removed"; done
  [ -z "$(find "$JOBS" -name 'ffffffff*')" ] || tz_fail "$lang: a junk job file was left in the job folder"
  e2e_log "ok: $lang: four junk job files and six busy ones told in one box, one job handed over seventy times taken once"

  # One job file that cannot be read: its reason is a sentence of its own.
  printf 'junk' >"$JOBS/eeeeeeeeeeeeeeeeeeeeeeeeeeeeee01.tzjob"
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$JOBS/eeeeeeeeeeeeeeeeeeeeeeeeeeeeee01.tzjob")" --timeout 10000 ||
    tz_fail "hand-off: $(tz_get error)"
  tz_expect_box_shot "$lang-unreadable" "$(expected_box "$lang" unreadable "The job file is shorter than its own header.")"
  # A job file with a second name: it was opened and left alone for that, and the box says so.
  job=$(write_job eeeeeeeeeeeeeeeeeeeeeeeeeeeeee02 4 "$SCENARIO_WORK/mixed/docs.zip")
  rm -f "$SCENARIO_WORK/second-name.tzjob"
  ln "$job" "$SCENARIO_WORK/second-name.tzjob"
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  tz_expect_box_shot "$lang-second-name" "$(expected_box "$lang" unreadable \
    "The job file was refused because it has a second name elsewhere on the disk.")"
  [ -f "$job" ] || tz_fail "$lang: the hard-linked job file was removed"
  rm -f "$job"
  e2e_log "ok: $lang: an unreadable and a hard-linked job file each told in a sentence"

  # A missing item: nothing of the job runs, and the box says so.
  job=$(write_job aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa02 1 "$input/a.txt" "$SCENARIO_WORK/gone.txt")
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  tz_expect_box_shot "$lang-missing" "$(expected_box "$lang" missing "$SCENARIO_WORK/gone.txt")"
  [ ! -e "$input.zeb" ] || tz_fail "$lang: a job with a missing item made an archive"

  # An archive and a text file: the text file is named, and the box says the rest ran.
  job=$(write_job aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa03 2 "$SCENARIO_WORK/mixed/docs.zip" "$SCENARIO_WORK/mixed/notes.txt")
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  tz_expect_box_shot "$lang-not-an-archive" "$(expected_box "$lang" not-an-archive "$SCENARIO_WORK/mixed/notes.txt")"
  tz_wait_file "$SCENARIO_WORK/mixed/c.txt" 0 60000
  rm -f "$SCENARIO_WORK/mixed/c.txt"

  tz_close
done
