# Other programs on the desktop flood the window with job files while the user clicks "Extract
# Here" on twenty archives, one flood kind a row: junk of every shape refused on receipt;
# well-formed jobs naming items that are not there, from 8 and from 32 threads; tests of items made
# just before the hand-off and deleted right after it; one job file kept open by a program that
# writes it a byte at a time, handed over again and again; jobs of 8 MiB; and a test of a file that
# is no archive, over and over. In every row all twenty clicks are taken and carried out (each file
# as in its archive), every hand-off is answered (the table gives the slowest answer, how many took
# over a second, and the slowest answer to a ping), and what the flood could not do is told in one
# box once it is over, naming each item once however often it came.
source "$E2E_SOURCE_DIR/explorer_menu.sh"
tz_seed_settings language=en-US
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # seven floods outlast the usual run on a loaded machine; the scenario's deadline ends it sooner
clicks=20
items_dir="$WINEPREFIX/drive_c/tolzeb-items"  # the items that are there; C:\tolzeb-junk is not
mkdir -p "$items_dir"
echo "plain text, no archive" >"$items_dir/plain.txt"
jobdir=$(job_winpath "$JOBS/x.tzjob")
jobdir=${jobdir%\\*}

# Each row: its name, the junk kinds (see tzdrive junk), the threads, words its box holds, and how
# many hand-offs at least make the flood (of 8 MiB jobs a loaded machine writes fewer in the same
# time; 40 of them are still 320 MiB).
rows=(
  "junk of every shape|01236|8|TOLZEB could not read |100"
  "jobs naming missing items, 8 threads|45|8|TOLZEB cannot find |100"
  "jobs naming missing items, 32 threads|45|32|TOLZEB cannot find |100"
  "items made and deleted right after the hand-off|7|8||100"
  "a job file held open and written slowly|h|8|another program was still writing|100"
  "8 MiB jobs|8|8|TOLZEB cannot find |40"
  "tests of a file that is no archive|9|8|This is not an archive TOLZEB can read:|100"
)

# Every row's twenty archives, made at once: row<r>/x<k>/docs<k>.zip holding c<k>.txt.
"$E2E_PYTHON" - "$SCENARIO_WORK" "${#rows[@]}" "$clicks" <<'PY' || tz_fail "making the archives"
import os, sys, zipfile
work, rows, clicks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for r in range(1, rows + 1):
    for k in range(1, clicks + 1):
        folder = os.path.join(work, "row%d" % r, "x%d" % k)
        os.makedirs(folder)
        with zipfile.ZipFile(os.path.join(folder, "docs%d.zip" % k), "w") as z:
            z.writestr("c%d.txt" % k, "from a zip\n")
PY

tz_start
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0

table="flood table:"
row=0
for spec in "${rows[@]}"; do
  IFS='|' read -r what kinds threads opening least <<<"$spec"  # the words may be empty: any box
  row=$(( row + 1 ))
  W="$SCENARIO_WORK/row$row"
  out="$SCENARIO_WORK/junk$row.out"
  timeout -k 5 300 "$E2E_WINE" "$TZDRIVE" junk "$TZ_MAIN_CLASS" "$jobdir" 240000 "$threads" "$kinds" \
    --clicks "$clicks" "$(tz_winpath "$W")" </dev/null >"$out" 2>>"$TZ_LOG" || tz_fail "$what: the flood failed"
  flood=$(tr -d '\r' <"$out")
  cat "$out" >>"$TZ_LOG"
  e2e_log "$what: $(echo "$flood" | tr '\n' ' ')"
  [ "$(tz_get clicks_taken "$flood")" = "$clicks" ] || tz_fail "$what: not every click was taken: $flood"
  # Every hand-off answered; how long the slowest waited, and how many took over a second, go into
  # the table: a machine busy with other work stretches every wait, the window's among them.
  [ "$(tz_get unanswered "$flood")" = 0 ] || tz_fail "$what: a hand-off went unanswered: $flood"
  [ "$(tz_get sent "$flood")" -ge "$least" ] || tz_fail "$what: the flood sent too little to show anything: $flood"
  for n in $(seq 1 "$clicks"); do wait_found "$W/x$n" "c$n.txt"; done
  for n in $(seq 1 "$clicks"); do
    [ "$(cat "$W/x$n/c$n.txt")" = "from a zip" ] || tz_fail "$what: click $n extracted another c$n.txt"
  done
  # One box for the flood, once it is over; none after it.
  tz_expect_box_shot "row$row" "" 60000
  told=$(tz_get text)
  [[ $told == *"$opening"* ]] || tz_fail "$what: the box says: $told"
  # However often the flood handed an item over, the box names it once.
  twice=$("$E2E_PYTHON" -c 'import collections, re, sys
text = re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), sys.argv[1])
lines = collections.Counter(line for line in text.split("\n") if line.startswith("C:"))
print(" ".join(line for line, n in lines.items() if n > 1))' "$told")
  [ -z "$twice" ] || tz_fail "$what: the box names an item more than once ($twice): $told"
  tz_expect_no_box "after the box of the row \"$what\""
  # The file a program still writes is left for it, to be handed over once complete.
  rm -f "$JOBS/$(printf 'e%.0s' {1..32}).tzjob"
  table+=$'\n'"  $what: $clicks of $clicks clicks, $(tz_get sent "$flood") sent, slowest hand-off $(tz_get max_handoff_ms "$flood") ms ($(tz_get slow_handoffs "$flood") over 1 s), slowest ping $(tz_get max_ping_ms "$flood") ms"
done
e2e_log "$table"
handed_over "every click of the flood table taken by the window" 0
tz_close
