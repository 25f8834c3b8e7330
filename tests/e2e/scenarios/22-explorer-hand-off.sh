# The Explorer menu end to end: tzshell loads the extension library as Explorer does and clicks its
# commands on real files. With no window open, the library starts the program that lies beside it
# (here tzstub, which records its command line) with the job file it wrote; with TolZeb running,
# the window takes every kind of job, deletes the job file and does the work, and nothing is
# started, also while another program floods it with made-up job names. The switches in the
# registry decide which commands show and which may run.
tz_seed_settings language=en-US
source "$E2E_SOURCE_DIR/explorer_menu.sh"
W="$SCENARIO_WORK/files"

mkdir -p "$W/src/Photos" "$W/zip" "$W/here" "$W/folder"
echo one >"$W/src/Photos/a.txt"
echo two >"$W/src/Photos/b.txt"
"$E2E_PYTHON" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr("c.txt", "three\n")' "$W/zip/docs.zip"

# ---- The switches, read by the library from the registry. A selection of archives shows every
# command, one with a folder only "Compress"; tzshell is a new process each time, so no cache
# outlives a change.
# Replaces the switches with the given values, each NAME=DATA as a .reg file writes it
# (dword:00000000, "0"); one regedit call, since every Wine process costs a second.
switches() {
  local reg="$SCENARIO_WORK/switches.reg" pair
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[-HKEY_CURRENT_USER\\Software\\TOLZEB\\ShellMenu]\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\TOLZEB\\ShellMenu]\r\n'
    for pair in "$@"; do printf '"%s"=%s\r\n' "${pair%%=*}" "${pair#*=}"; done
  } >"$reg"
  timeout -k 5 30 "$E2E_WINE" regedit /S "$(tz_winpath "$reg")" </dev/null >>"$TZ_LOG" 2>&1 ||
    tz_fail "regedit could not write the switches"
}
expect_states() {
  local what=$1 wanted=$2
  shift 2
  shell_menu states "$@" || tz_fail "tzshell could not read the states: $(tz_get error)"
  local got
  got="$(tz_get root) $(tz_get command1) $(tz_get command2) $(tz_get command3) $(tz_get command4)"
  [ "$got" = "$wanted" ] || tz_fail "$what: root and commands $got, expected $wanted (0 shown, 2 hidden)"
}
switches
expect_states "no switches, archives" "0 0 0 0 0" "$W/zip/docs.zip"
[ "$(tz_get title1)|$(tz_get title2)|$(tz_get title3)|$(tz_get title4)" = \
  "Compress to .zeb|Extract Here|Extract to Folder|Test Archive" ] || tz_fail "command titles: $TZ_OUT"
[ "$(tz_get unload)" = yes ] || tz_fail "every object released, yet the library may not be unloaded"
expect_states "no switches, a folder and an archive" "0 0 2 2 2" "$W/src/Photos" "$W/zip/docs.zip"
switches "Enabled=dword:00000000"
expect_states "master switch off" "2 2 2 2 2" "$W/zip/docs.zip"
switches 'Enabled="0"' "Compress=dword:00000000" "ExtractToFolder=dword:00000000" \
  "TestArchive=dword:00000000" "ExtractHere=dword:00000007"
expect_states "only Extract Here on, archives" "0 2 0 2 2" "$W/zip/docs.zip"
expect_states "only Extract Here on, a folder" "2 2 2 2 2" "$W/src/Photos"
# A command switched off since the menu was shown refuses to run and writes no job.
click 1 0x80070005 "$W/zip/docs.zip"
[ "$(job_files)" = 0 ] && [ "$(starts)" = 0 ] || tz_fail "a refused command wrote a job or started the program"
switches
e2e_log "ok: the switches decide the menu; a switched-off command is refused"

# ---- No window open: the library starts the program beside it with the job it wrote.
click 1 0x00000000 "$W/src/Photos" "$W/zip/docs.zip"
e2e_deadline end 30000
until grep -qx end "$STARTED"; do
  e2e_before "$end" || tz_fail "the program beside the library was not started"
  e2e_pause 0.1
done
mapfile -t argv < <(sed -n '/^start$/,/^end$/p' "$STARTED" | sed '1d;$d')
[ "${#argv[@]}" = 3 ] || tz_fail "the program was started with ${#argv[@]} arguments: ${argv[*]}"
[ "${argv[0]}" = "$(tz_winpath "$EXT/TolZeb.exe")" ] || tz_fail "program path as started: ${argv[0]}"
[ "${argv[1]}" = --shell-job ] || tz_fail "the second argument is ${argv[1]}"
case ${argv[2]} in
  'C:\users\'*'\AppData\Local\TOLZEB\shelljobs\'*.tzjob) ;;
  *) tz_fail "the job path ${argv[2]} is not in the user's job folder" ;;
esac
job="$JOBS/$(basename "${argv[2]//\\//}")"
[ -f "$job" ] || tz_fail "the started program's job file is not there"
decoded=$("$E2E_PYTHON" - "$job" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
sig, version, op, flags, count, r1, r2 = struct.unpack_from("<8s6I", data)
assert sig == b"TZSHJOB\0" and version == 1 and flags == 0 and r1 == 0 and r2 == 0, "header"
offset, paths = 32, []
for _ in range(count):
    (length,) = struct.unpack_from("<I", data, offset)
    paths.append(data[offset + 4:offset + 4 + 2 * length].decode("utf-16-le"))
    offset += 4 + 2 * length
assert offset == len(data), "trailing bytes"
print(op)
print("\n".join(paths))
PY
) || tz_fail "the job file does not decode"
expected=$(printf '1\n%s\n%s' "$(tz_winpath "$W/src/Photos")" "$(tz_winpath "$W/zip/docs.zip")")
[ "$decoded" = "$expected" ] || tz_fail "the job file holds \"$decoded\", expected \"$expected\""
rm -f "$job"
e2e_log "ok: with no window the program beside the library is started with the job, quoted"

# ---- TolZeb running: its window takes every job; the stub is never started again.
tz_start
# The library waits 3 s for the window's answer; a window still busy with its first paints on a
# loaded machine could miss that, so the clicks begin once the home page is on the screen.
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0
click 1 0x00000000 "$W/src/Photos"
handed_over "compress handed to the window" 1
e2e_deadline end 60000
until grep -q 'Photos.zeb' "$TZ_DATA_DIR/history.txt" 2>/dev/null; do
  e2e_before "$end" || tz_fail "the compress job made no finished Photos.zeb"
  e2e_pause 0.1
done
[ -s "$W/src/Photos.zeb" ] || tz_fail "no Photos.zeb beside the sources"
tz_shot compressed
cp "$W/src/Photos.zeb" "$W/here/Photos.zeb"
cp "$W/src/Photos.zeb" "$W/folder/Photos.zeb"

# Two archives of different kinds in one click, each into its own folder.
click 2 0x00000000 "$W/here/Photos.zeb" "$W/zip/docs.zip"
handed_over "extract here of a .zeb and a zip handed to the window" 1
wait_found "$W/here" b.txt
e2e_deadline end 60000
until [ -f "$W/zip/c.txt" ]; do
  e2e_before "$end" || tz_fail "the zip was not extracted beside itself"
  e2e_pause 0.1
done

click 3 0x00000000 "$W/folder/Photos.zeb"
handed_over "extract to folder handed to the window" 1
wait_found "$W/folder/Photos" b.txt

click 4 0x00000000 "$W/src/Photos.zeb"
handed_over "test handed to the window" 1
tz_expect_panel_ended "the test task has ended"
tz_shot tested
tz_expect_no_box "after the jobs"

# ---- Another program floods the window with made-up job names from four threads while the user
# clicks: every made-up name is answered 0 at once and takes no place, the real clicks are taken
# and carried out meanwhile, and no second program is started.
forged=()
for i in $(seq 0 9); do forged+=("$(job_winpath "$JOBS/eeeeeeeeeeeeeeeeeeeeeeeeeeeeeee$i.tzjob")"); done
stop="$SCENARIO_WORK/flood.stop"
timeout -k 5 600 "$E2E_WINE" "$TZDRIVE" flood "$TZ_MAIN_CLASS" 540000 4 "${forged[@]}" --until "$(tz_winpath "$stop")" \
  </dev/null >"$SCENARIO_WORK/flood.out" 2>>"$TZ_LOG" &
flood_pid=$!
TZ_STARTED_PIDS="$TZ_STARTED_PIDS $flood_pid"
e2e_deadline end 60000
until grep -qx started=1 "$SCENARIO_WORK/flood.out" 2>/dev/null; do
  e2e_before "$end" || tz_fail "the flood did not start"
  e2e_pause 0.1
done
for n in 1 2 3 4 5; do
  mkdir -p "$W/flood$n"
  "$E2E_PYTHON" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr(sys.argv[2], "flooded\n")' "$W/flood$n/docs$n.zip" "c$n.txt"
  click 2 0x00000000 "$W/flood$n/docs$n.zip"
  kill -0 "$flood_pid" 2>/dev/null || tz_fail "the flood ended before click $n"
done
touch "$stop"
e2e_deadline end 60000
until grep -q '^unanswered=' "$SCENARIO_WORK/flood.out"; do
  e2e_before "$end" || tz_fail "the flood did not stop"
  e2e_pause 0.1
done
flood_out=$(tr -d '\r' <"$SCENARIO_WORK/flood.out")
cat "$SCENARIO_WORK/flood.out" >>"$TZ_LOG"
[ "$(tz_get replies0 "$flood_out")" -gt 0 ] && [ "$(tz_get replies1 "$flood_out")" = 0 ] &&
  [ "$(tz_get replies2 "$flood_out")" = 0 ] || tz_fail "made-up job names were not all answered 0: $flood_out"
handed_over "five clicks during the flood handed to the window" 1
for n in 1 2 3 4 5; do wait_found "$W/flood$n" "c$n.txt"; done
tz_expect_no_box "after the flood"
e2e_log "ok: $(tz_get replies0 "$flood_out") made-up job names refused, five clicks beside them carried out"
tz_close
