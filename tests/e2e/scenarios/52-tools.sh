# The tools page: an archive made by zeb.exe (with a recovery record and two files of the same
# contents) is chosen through the open dialog, and every tool runs once on it from the page: the
# thorough check, decode only, split, merge, the damage scan, repair, the duplicate search and the
# comparison with the folder it was made from. Each task must end on the panel as succeeded (its
# bar full); the files a tool writes are checked here, and the results the page shows are on the
# screenshots. An archive without a recovery record is offered no scan or repair.
# A busy machine draws slowly: each check may wait longer than the default.
TZ_EXPECT_MS=$(( TZ_EXPECT_MS > 40000 ? TZ_EXPECT_MS : 40000 ))
# Nine tools, three dialogs: the program runs longer than most scenarios' programs.
TZ_PROGRAM_SECONDS=$(( TZ_PROGRAM_SECONDS > 900 ? TZ_PROGRAM_SECONDS : 900 ))
ZEB_EXE=${ZEB_EXE:-$(find "$(dirname "$E2E_WORK")" -name zeb.exe -not -path "$E2E_WORK/*" -print -quit)}
[ -n "$ZEB_EXE" ] && [ -f "$ZEB_EXE" ] || tz_fail "no zeb.exe in the build (build the zeb target)"
# shellcheck source=../file_dialog.sh
source "$E2E_SOURCE_DIR/file_dialog.sh"

sources="$SCENARIO_WORK/sources"
mkdir -p "$sources/docs"
for _ in $(seq 300); do echo "the same words in two files, over and over"; done >"$sources/first.txt"
cp "$sources/first.txt" "$sources/docs/copy.txt"
head -c 300000 /dev/urandom >"$sources/noise.bin"
printf 'only once\n' >"$sources/docs/single.txt"
archive="$SCENARIO_WORK/sample.zeb"
timeout -k 5 120 "$E2E_WINE" "$ZEB_EXE" c "$(tz_winpath "$sources")" -o "$(tz_winpath "$archive")" --recovery 10 \
  </dev/null >>"$SCENARIO_WORK/zeb.log" 2>&1 || tz_fail "zeb.exe could not make the archive (see $SCENARIO_WORK/zeb.log)"
[ -s "$archive" ] || tz_fail "zeb.exe made no archive"
# The same sources without a recovery record: nothing to scan against or repair from.
unprotected="$SCENARIO_WORK/unprotected.zeb"
timeout -k 5 120 "$E2E_WINE" "$ZEB_EXE" c "$(tz_winpath "$sources")" -o "$(tz_winpath "$unprotected")" \
  </dev/null >>"$SCENARIO_WORK/zeb.log" 2>&1 || tz_fail "zeb.exe could not make the archive without a record"

# Waits for the ended panel of tool $1, checks that its task succeeded, takes a shot of it, and
# closes it with Escape.
expect_tool_succeeded() {
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$1: the task panel shows the ended look"
  tz_shot "ended-$1"
  tz_expect_panel_outcome "$1" succeeded
  tz_key escape
  tz_expect "$1: Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
}

# Runs the tool whose button is at ($2, $3) and expects it to succeed.
run_tool() {
  tz_click "$2" "$3"
  tz_move 100 60
  expect_tool_succeeded "$1"
}

tz_seed_settings language=en-US previewPane=0
tz_start
tz_expect_rail_selected "the program starts on the home page" 0
tz_click_repeatable 43 "$(tz_rail_y 4)"
tz_move 100 60
tz_expect_rail_selected "the tools page is shown" 4
tz_shot empty

# Column 114 .. W - 28; the archive card spans 240 .. 420, its buttons 350 .. 394.
R=$(( TZ_W - 28 ))
tz_click $(( R - 91 )) 317
tz_answer_dialog "choosing the archive" "$(tz_winpath "$archive")"
tz_move 100 60
tz_expect "the listed archive enables the checks" "140,358=brandRed" "228,358=brandRed"
# A move made while the closing dialog still disabled the window can leave "Choose..." hovered;
# once the page is listed a second move lands, and the shot waits for its repaint.
tz_move 102 62
tz_expect "the pointer left Choose..." "$(( R - 130 )),305=white"
tz_expect_no_box "after choosing sample.zeb"
tz_shot listed

run_tool verify 228 372
run_tool test 414 372

# One page down (the 690-DIP page less 48): the split card spans 248 .. 510, its buttons 450 .. 492;
# the repair card 528 .. 714, its buttons 654 .. 696.
tz_key_scroll pagedown
tz_move 100 60
tz_shot split-and-repair
run_tool split 215 483
[ -s "$archive.001" ] || tz_fail "split: no sample.zeb.001 beside the archive"
e2e_log "ok: split wrote $(ls "$archive".0* | wc -l) part(s)"

merged="$SCENARIO_WORK/merged.zeb"
tz_click 405 483
tz_answer_dialog "merge: the first part" "$(tz_winpath "$archive.001")"
tz_answer_dialog "merge: the output" "$(tz_winpath "$merged")"
tz_move 100 60
expect_tool_succeeded merge
cmp -s "$merged" "$archive" || tz_fail "merge: merged.zeb differs from the archive that was split"
e2e_log "ok: the merged parts equal the archive"

# One byte of the stored noise is flipped: the scan must find it and the repair must mend it, so
# that zeb.exe tests the archive clean at the end.
"$E2E_PYTHON" - "$archive" <<'PY' || tz_fail "damaging the archive"
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(100000)
    byte = f.read(1)[0]
    f.seek(100000)
    f.write(bytes([byte ^ 0x5A]))
PY
TZ_ZEB_STDIN="" tz_zeb t "$(tz_winpath "$archive")" && tz_fail "zeb t does not notice the flipped byte"
run_tool scan 225 687
run_tool repair 410 687
TZ_ZEB_STDIN="" tz_zeb t "$(tz_winpath "$archive")" || tz_fail "zeb t fails on the repaired archive: $TZ_OUT"
e2e_log "ok: the repaired archive tests clean"

# At the end of the page (offset about 970): the duplicates button lies near y 424 to 440 and the
# compare button, once one duplicate group shows, near 642 to 678.
tz_key_scroll pagedown
tz_move 100 60
run_tool duplicates $(( R - 114 )) 424
tz_shot duplicates-found

tz_click $(( R - 126 )) 648
tz_answer_dialog "compare: the folder" "$(tz_winpath "$sources")"
tz_move 100 60
expect_tool_succeeded compare
tz_key_scroll pagedown
tz_move 100 60
tz_shot results
tz_expect_no_box "after every tool"

# An archive without a recovery record: scan and repair are not offered (the scan button, 136 to
# 314, in the disabled grey rather than the accent), and the hint beside them says why.
tz_scroll_to_top
tz_click $(( R - 91 )) 317
tz_answer_dialog "choosing the archive without a record" "$(tz_winpath "$unprotected")"
tz_move 102 62
tz_expect "the archive without a record is listed" "140,358=brandRed"
tz_key_scroll pagedown
tz_move 100 60
tz_expect "scan and repair are not offered without a record" "140,687=227,229,233" "300,687=227,229,233"
tz_shot without-a-record
tz_close

# The command that adds a record names the archive as it can be pasted, in quotes where its path
# has a space, beside the buttons and on the panel of a scan that finds no record: the archive
# loses its record between its listing and the scan. In three languages, each kept as screenshots.
spaced="$SCENARIO_WORK/My Archives/photos (2).zeb"
mkdir -p "$(dirname "$spaced")"
for lang in en-US pl-PL el-GR; do
  cp "$archive" "$spaced"
  tz_seed_settings "language=$lang" previewPane=0
  tz_start
  tz_expect_rail_selected "$lang: the program starts on the home page" 0
  tz_click_repeatable 43 "$(tz_rail_y 4)"
  tz_move 100 60
  tz_expect_rail_selected "$lang: the tools page is shown" 4
  tz_click $(( R - 91 )) 317
  tz_answer_dialog "$lang: choosing the archive in a folder with a space" "$(tz_winpath "$spaced")"
  tz_move 102 62
  tz_expect "$lang: the archive is listed" "140,358=brandRed"
  cp "$unprotected" "$spaced"
  tz_key_scroll pagedown
  tz_move 100 60
  tz_click 225 687
  tz_move 100 60
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$lang: the scan has ended"
  tz_shot "$lang-scan-finds-no-record"
  tz_key escape
  tz_expect "$lang: Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
  tz_scroll_to_top
  tz_click $(( R - 91 )) 317
  tz_answer_dialog "$lang: choosing it again, without its record" "$(tz_winpath "$spaced")"
  tz_move 102 62
  tz_expect "$lang: the archive is listed again" "140,358=brandRed"
  tz_key_scroll pagedown
  tz_move 100 60
  tz_expect "$lang: scan and repair are not offered" "140,687=227,229,233"
  tz_shot "$lang-hint-without-a-record"
  tz_close
done
