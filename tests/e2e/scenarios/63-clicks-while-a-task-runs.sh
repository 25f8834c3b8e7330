# Extract to Folder clicked while a long compression holds the task queue: "r.zeb" and then
# "R.zeb" (one folder "r" to Windows) each get a folder of their own, "r" and "R (2)", reserved from
# the moment they are queued; the user makes a folder "u" with a file of their own before the
# extraction of "u.zeb" starts: it is not written into, the files go to "u (2)", and the result
# says so.
tz_seed_settings language=en-US threads=1 mode=2
source "$E2E_SOURCE_DIR/extract_steps.sh"
source "$E2E_SOURCE_DIR/shell_jobs.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
big="$SCENARIO_WORK/big"
in="$SCENARIO_WORK/in"
mkdir -p "$big" "$in"
tz_slow_source "$big/letters.txt" 256
trap 'rm -rf "$big" "$SCENARIO_WORK"/big.zeb*; scenario_cleanup' EXIT
for name in r R u; do
  mkdir -p "$SCENARIO_WORK/src-$name"
  echo "report of $name" >"$SCENARIO_WORK/src-$name/report.txt"
  tz_zeb_create "$(tz_winpath "$SCENARIO_WORK/src-$name/report.txt")" -o "$(tz_winpath "$SCENARIO_WORK/$name-made.zeb")"
  mv "$SCENARIO_WORK/$name-made.zeb" "$in/$name.zeb"
done

hand_off() {
  tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$1")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
  [ "$(tz_get reply)" = 1 ] || tz_fail "$2 was answered $(tz_get reply)"
}

tz_start
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0
hand_off "$(write_job 63636363636363636363636363636301 1 "$big")" "the compression"
tz_wait_staging "$SCENARIO_WORK/big.zeb" 60000
hand_off "$(write_job 63636363636363636363636363636302 3 "$in/r.zeb")" "Extract to Folder of r.zeb"
hand_off "$(write_job 63636363636363636363636363636303 3 "$in/R.zeb")" "Extract to Folder of R.zeb"
hand_off "$(write_job 63636363636363636363636363636304 3 "$in/u.zeb")" "Extract to Folder of u.zeb"
e2e_deadline end 60000
until [ "$(find "$JOBS" -name '*.tzjob' | wc -l)" = 0 ]; do
  e2e_before "$end" || tz_fail "the jobs were not all taken"
  e2e_pause 0.1
done
[ -z "$(find "$in" -mindepth 1 -type d)" ] || tz_fail "an extraction ran before the compression ended"
tz_expect_panel_running "the compression still runs"

# The user's own folder at the name planned for u.zeb, before its task starts.
mkdir -p "$in/u"
echo "the user's own" >"$in/u/mine.txt"
tz_shot queued
tz_click_cancel
tz_move 100 60

tz_wait_file "$in/u (2)/report.txt" 0 60000
for pair in "r:r" "R (2):R" "u (2):u"; do
  folder=${pair%%:*}
  cmp "$in/$folder/report.txt" "$SCENARIO_WORK/src-${pair##*:}/report.txt" ||
    tz_fail "\"$folder\" does not hold the report of ${pair##*:}.zeb"
done
[ "$(ls -A "$in/u")" = mine.txt ] || tz_fail "the user's folder \"u\" now holds: $(ls -A "$in/u" | tr '\n' ' ')"
[ "$(find "$in" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 4 ] ||
  tz_fail "folders beside the archives: $(find "$in" -mindepth 1 -maxdepth 1 -type d -printf '"%f" ')"
tz_expect_panel_ended "the last extraction has ended"
# The panel's summary names the folder the files went to (written to the new folder u (2)).
tz_shot result-names-the-new-folder
tz_expect_no_box "after the extractions"
e2e_log "ok: each click got a folder of its own, and a folder made meanwhile was left to its owner"
tz_close
