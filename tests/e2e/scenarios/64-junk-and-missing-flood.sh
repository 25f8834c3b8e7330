# Another program on the desktop floods the window with job files of every shape that cannot run,
# each with a valid header and size (a null inside a path, a count the paths do not meet, a relative
# item, an item of 32,767 units, random bytes), from eight threads, while the user clicks "Extract
# Here" on twenty archives in Explorer. Every junk file is refused on receipt and takes no place,
# so every click is taken and carried out, each file the same as in its archive; the window answers
# within a second throughout; and the flood is told in one box once it is over. Then a burst of
# well-formed jobs naming items that are not there (one archive, or 8,192 items): one box for all.
source "$E2E_SOURCE_DIR/explorer_menu.sh"
tz_seed_settings language=en-US
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
W="$SCENARIO_WORK/files"
clicks=20
for n in $(seq 1 "$clicks"); do
  mkdir -p "$W/x$n"
  "$E2E_PYTHON" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr(sys.argv[2], sys.argv[3])' \
    "$W/x$n/docs$n.zip" "c$n.txt" "click $n of $clicks"
  printf 'click %s of %s' "$n" "$clicks" >"$W/expected$n.txt"
done

tz_start
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0

junk_out="$SCENARIO_WORK/junk.out"
stop="$SCENARIO_WORK/junk.stop"
rm -f "$stop"
jobdir=$(job_winpath "$JOBS/x.tzjob")
timeout -k 5 600 "$E2E_WINE" "$TZDRIVE" junk "$TZ_MAIN_CLASS" "${jobdir%\\*}" 540000 8 01236 --until "$(tz_winpath "$stop")" </dev/null >"$junk_out" 2>>"$TZ_LOG" &
junk_pid=$!
TZ_STARTED_PIDS="$TZ_STARTED_PIDS $junk_pid"
e2e_deadline end 60000
until grep -qx started=1 "$junk_out" 2>/dev/null; do
  e2e_before "$end" || tz_fail "the junk flood did not start"
  e2e_pause 0.1
done

for n in $(seq 1 "$clicks"); do
  click 2 0x00000000 "$W/x$n/docs$n.zip"
  kill -0 "$junk_pid" 2>/dev/null || tz_fail "the junk flood ended before click $n"
done
for n in $(seq 1 "$clicks"); do wait_found "$W/x$n" "c$n.txt"; done
touch "$stop"
e2e_deadline end 60000
until grep -q '^slow_pings=' "$junk_out"; do
  e2e_before "$end" || tz_fail "the junk flood did not stop"
  e2e_pause 0.1
done
out=$(tr -d '\r' <"$junk_out")
cat "$junk_out" >>"$TZ_LOG"
e2e_log "junk flood: $(echo "$out" | tr '\n' ' ')"
[ "$(tz_get unanswered "$out")" = 0 ] && [ "$(tz_get replies2 "$out")" = 0 ] ||
  tz_fail "hand-offs of the flood were refused for a full list or not answered: $out"
[ "$(tz_get sent "$out")" -ge 700 ] || tz_fail "the flood sent too little to show anything: $out"
[ "$(tz_get slow_pings "$out")" = 0 ] || tz_fail "the window took longer than a second to answer: $out"
handed_over "$clicks clicks during the flood handed to the window" 0
for n in $(seq 1 "$clicks"); do
  cmp "$W/x$n/c$n.txt" "$W/expected$n.txt" || tz_fail "click $n extracted another c$n.txt"
done
e2e_log "ok: all $clicks clicks carried out beside $(tz_get sent "$out") junk job files"

tz_expect_box_shot flood-told "" 60000
told=$(tz_get text)
[[ $told == "TOLZEB could not read "*" requests from Explorer:"* ]] || tz_fail "the flood's box says: $told"
tz_expect_no_box "after the box that told the flood"
e2e_log "ok: the flood told in one box"

# Five seconds of well-formed jobs naming items that are not there, from two threads.
timeout -k 5 120 "$E2E_WINE" "$TZDRIVE" junk "$TZ_MAIN_CLASS" "${jobdir%\\*}" 5000 2 45 </dev/null >"$junk_out" 2>>"$TZ_LOG" ||
  tz_fail "the burst of missing items could not be sent"
out=$(tr -d '\r' <"$junk_out")
e2e_log "missing-item burst: $(echo "$out" | tr '\n' ' ')"
[ "$(tz_get unanswered "$out")" = 0 ] || tz_fail "hand-offs of the burst were not answered: $out"
tz_expect_box_shot burst-told "" 60000
told=$(tz_get text)
[[ $told == "TOLZEB cannot find "*" of the selected items:"* ]] || tz_fail "the burst's box says: $told"
tz_expect_no_box "after the box that told the burst"
e2e_log "ok: $(tz_get sent "$out") jobs naming missing items told in one box"
tz_close
