# Junk in the job folder: 300 files with job names and 4 bytes each, handed to the running window
# over and over from sixteen threads while the user clicks "Extract Here" on ten archives in
# Explorer. Each junk file is refused on receipt, deleted, and takes no place among the jobs
# waiting to be read, so every click is taken by the window and carried out and no second program
# is started; the junk is told in one box, after the flood, and nothing else is.
source "$E2E_SOURCE_DIR/explorer_menu.sh"
tz_seed_settings language=en-US
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
W="$SCENARIO_WORK/files"
junk_count=300
clicks=10

# Too many paths for a command line: the flood reads them from a list.
list="$SCENARIO_WORK/junk.txt"
: >"$list"
for i in $(seq 1 "$junk_count"); do
  file="$JOBS/$(printf 'd%031x' "$i").tzjob"
  printf 'junk' >"$file"
  job_winpath "$file" >>"$list"
done
for n in $(seq 1 "$clicks"); do make_zip "$W/x$n/docs$n.zip" "c$n.txt"; done

tz_start
# The library waits 3 s for the window's answer; the clicks begin once the home page is drawn.
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0

stop="$SCENARIO_WORK/flood.stop"
timeout -k 5 600 "$E2E_WINE" "$TZDRIVE" flood "$TZ_MAIN_CLASS" 540000 16 --paths-from "$(tz_winpath "$list")" \
  --until "$(tz_winpath "$stop")" </dev/null >"$SCENARIO_WORK/flood.out" 2>>"$TZ_LOG" &
flood_pid=$!
TZ_STARTED_PIDS="$TZ_STARTED_PIDS $flood_pid"
e2e_deadline end 60000
until grep -qx started=1 "$SCENARIO_WORK/flood.out" 2>/dev/null; do
  e2e_before "$end" || tz_fail "the flood did not start"
  e2e_pause 0.1
done
for n in $(seq 1 "$clicks"); do
  click 2 0x00000000 "$W/x$n/docs$n.zip"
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
# Each junk file is answered 1 once (the window took it, to tell it), then 0: it is gone.
[ "$(tz_get unanswered "$flood_out")" = 0 ] && [ "$(tz_get replies2 "$flood_out")" = 0 ] &&
  [ "$(tz_get replies1 "$flood_out")" = "$junk_count" ] ||
  tz_fail "the junk was not answered 1 once a file and never 2: $flood_out"
handed_over "$clicks clicks during the flood handed to the window" 0
for n in $(seq 1 "$clicks"); do wait_found "$W/x$n" "c$n.txt"; done
e2e_log "ok: all $clicks clicks carried out beside $junk_count junk job files"

# The one box: all the junk, each reason once, as a sentence.
tz_expect_box_shot junk-told "TOLZEB could not read $junk_count requests from Explorer:\\n\\nThe job file is shorter than its own header." 60000
tz_expect_no_box "after the box that told the junk"
e2e_log "ok: $junk_count junk job files told in one box"
tz_close
