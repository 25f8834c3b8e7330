# The archive viewer: an archive made by zeb.exe and opened from the command line lists its
# entries; clicking the size header sorts by size, clicking a folder's row ticks it and marks the
# file inside it as included, and the action row then offers to extract both.
ZEB_EXE=${ZEB_EXE:-$(find "$(dirname "$E2E_WORK")" -name zeb.exe -not -path "$E2E_WORK/*" -print -quit)}
[ -n "$ZEB_EXE" ] && [ -f "$ZEB_EXE" ] || tz_fail "no zeb.exe in the build (build the zeb target)"

sources="$SCENARIO_WORK/sources"
mkdir -p "$sources/docs"
printf 'small\n' >"$sources/alpha.txt"
head -c 20000 /dev/zero | tr '\0' 'b' >"$sources/beta.bin"
printf 'inside a folder\n' >"$sources/docs/gamma.txt"
archive="$SCENARIO_WORK/sample.zeb"
timeout -k 5 120 "$E2E_WINE" "$ZEB_EXE" c "$(tz_winpath "$sources")" -o "$(tz_winpath "$archive")" \
  </dev/null >>"$SCENARIO_WORK/zeb.log" 2>&1 || tz_fail "zeb.exe could not make the archive (see $SCENARIO_WORK/zeb.log)"
[ -s "$archive" ] || tz_fail "zeb.exe made no archive"

# Without the preview pane the page spans the window: the column runs from 114 to W - 28, the
# entries card starts at 408, its headers band is 516..550 and row k spans 550 + 32k .. 582 + 32k.
tz_seed_settings language=en-US previewPane=0
tz_start "$(tz_winpath "$archive")"
tz_expect_rail_selected "the viewer of sample.zeb: the extract entry is tinted" 2
tz_expect_no_box "after opening sample.zeb"
R=$(( TZ_W - 28 ))
tz_expect "the first row is drawn with an empty tick box" "141,566=white" "135,557=216,220,227"
tz_shot listed

# The size header (R - 316 .. R - 206): folders first, then alpha.txt, gamma.txt and beta.bin.
# Its chevron and the new order are looked at on the screenshot; the rows must still be drawn.
tz_click $(( R - 260 )) 533
tz_move 100 60
tz_expect "the rows are drawn again after sorting" "141,566=white" "141,630=white"
tz_shot sorted-by-size

# By size, folders first: sources, sources/docs, then alpha.txt, docs/gamma.txt and beta.bin. The
# folder sources/docs (the second row) is ticked; it takes gamma.txt (the fourth) along, whose row
# is tinted too and whose tick box is outlined, not filled; the others stay clear.
tz_click 400 598
tz_move 100 60
tz_expect "the clicked row is ticked: a filled tick box on a tinted row" \
  "135,592=brandRed" "155,590=brandTint" "$(( R - 14 )),590=brandTint" "155,556=white" "155,622=white"
tz_expect "the file in the ticked folder is included: a tinted row, an outlined tick box" \
  "155,654=brandTint" "136,657=white" "155,686=white"
tz_shot row-ticked
tz_close
