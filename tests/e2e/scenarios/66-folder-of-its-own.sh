# A folder of its own, whoever else is making folders. The extract page proposes "data" beside
# data.zeb, where nothing stands; Start is clicked, and another program makes "data" (with a file
# of its own) at the very moment the task first opens the archive, after the task has looked at the
# name: the task makes "data (2)" and writes there, and the other program's folder keeps only its
# file. Then a second TolZeb started with a job (as the Explorer extension starts one when the
# window does not answer in time) while the window runs hands the job to that window and ends:
# "Extract to Folder" of report.zeb and report.tgz, one by each program at once, give "report" and
# "report (2)", each holding its own archive's file only.
source "$E2E_SOURCE_DIR/extract_steps.sh"
source "$E2E_SOURCE_DIR/shell_jobs.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
in="$SCENARIO_WORK/in"
mkdir -p "$in" "$SCENARIO_WORK/src"
printf 'from data.zeb\n' >"$SCENARIO_WORK/src/inside.txt"
tz_zeb_create "$(tz_winpath "$SCENARIO_WORK/src/inside.txt")" -o "$(tz_winpath "$in/data.zeb")"

tz_seed_settings language=en-US previewPane=0
tz_start "$(tz_winpath "$in/data.zeb")"
tz_expect "the viewer lists data.zeb" "141,566=white"
tz_viewer_extract_all 1
tz_scroll_to_end
tz_extract_geometry 0
tz_shot extract-page-proposes-data

watch_out="$SCENARIO_WORK/watch.out"
python3 "$E2E_SOURCE_DIR/hold_first_open.py" "$in/data.zeb" "$in/data" >"$watch_out" 2>>"$TZ_LOG" &
watch_pid=$!
TZ_STARTED_PIDS="$TZ_STARTED_PIDS $watch_pid"
e2e_deadline end 20000
until grep -qx armed "$watch_out"; do
  grep -q '^error=' "$watch_out" && tz_fail "the other program could not watch the archive: $(cat "$watch_out")"
  e2e_before "$end" || tz_fail "the other program did not start watching the archive"
  e2e_pause 0.05
done
tz_extract_and_expect new-folder succeeded
grep -qx made "$watch_out" || tz_fail "the task never opened the archive: $(cat "$watch_out")"
[ "$(ls -A "$in/data")" = mine.txt ] || tz_fail "the other program's folder \"data\" now holds: $(ls -A "$in/data" | tr '\n' ' ')"
tz_expect_content "$in/data (2)/inside.txt" "from data.zeb" "the new folder"
e2e_log "ok: a folder made between the task's look and its making was left to its owner"

# Two programs, one window.
mkdir -p "$in/two" "$SCENARIO_WORK/tgz"
printf 'from report.zeb\n' >"$SCENARIO_WORK/src/zeb.txt"
printf 'from report.tgz\n' >"$SCENARIO_WORK/tgz/tgz.txt"
tz_zeb_create "$(tz_winpath "$SCENARIO_WORK/src/zeb.txt")" -o "$(tz_winpath "$in/two/report.zeb")"
tar -czf "$in/two/report.tgz" -C "$SCENARIO_WORK/tgz" tgz.txt
first=$(write_job 66666666666666666666666666666601 3 "$in/two/report.zeb")
second=$(write_job 66666666666666666666666666666602 3 "$in/two/report.tgz")
( cd "$SCENARIO_WORK" && exec timeout -k 5 120 "$E2E_WINE" "$TOLZEB_EXE" --shell-job "$(job_winpath "$second")" ) \
  </dev/null >>"$SCENARIO_WORK/program.log" 2>&1 &
second_pid=$!
TZ_STARTED_PIDS="$TZ_STARTED_PIDS $second_pid"
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$first")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
[ "$(tz_get reply)" = 1 ] || tz_fail "the window answered the first job $(tz_get reply)"
# The second program opens no window of its own: it hands its job over and ends.
e2e_wait_gone "$second_pid" 60000 || tz_fail "the second program did not end: it kept a window of its own"
status=0
wait "$second_pid" || status=$?
[ "$status" = 0 ] || [ "$status" = 137 ] || tz_fail "the second program ended with status $status"
e2e_deadline end 60000
until [ "$(find "$in/two" -mindepth 2 -name '*.txt' | wc -l)" = 2 ]; do
  e2e_before "$end" || tz_fail "the two archives were not both extracted: $(find "$in/two" -mindepth 1 -printf '"%P" ')"
  e2e_pause 0.1
done
for folder in "report" "report (2)"; do
  [ "$(ls -A "$in/two/$folder" | wc -l)" = 1 ] ||
    tz_fail "\"$folder\" holds more than one archive's file: $(ls -A "$in/two/$folder" | tr '\n' ' ')"
done
tz_expect_content "$(find "$in/two" -name zeb.txt)" "from report.zeb" "report.zeb's folder"
tz_expect_content "$(find "$in/two" -name tgz.txt)" "from report.tgz" "report.tgz's folder"
tz_expect_panel_ended "both extractions ended in the one window"
tz_shot two-programs-one-window
tz_expect_no_box "after the two jobs"
e2e_log "ok: a job handed to a second program reached the window, and each archive got a folder of its own"
tz_close
