# A whole compress and extract with the keyboard alone: Tab to the rail's compress entry, Enter;
# the page's first control (Add files) has the focus, Enter opens its dialog, the file's path is
# typed; Shift+Tab past the toolbar, the search field, the rail and the window buttons wraps to
# the page's last control, Start compressing, and Enter starts it; Escape closes the ended panel.
# The same for extracting: Tab to the rail's extract entry, Enter, Enter on Choose..., the
# archive's path typed, Shift+Tab round to Start extracting, Enter. What comes out must be the
# source's bytes.
# shellcheck source=../file_dialog.sh
source "$E2E_SOURCE_DIR/file_dialog.sh"

src="$SCENARIO_WORK/src"
mkdir -p "$src"
for _ in $(seq 400); do echo "a line typed by nobody, packed and unpacked by keys alone"; done >"$src/notes.txt"
made="$src/notes.txt.zeb"
moved="$SCENARIO_WORK/made/notes.txt.zeb"
out="$SCENARIO_WORK/made/notes.txt"

tz_seed_settings language=en-US
tz_start
# Minimise, maximise, close, home, compress.
for _ in 1 2 3 4 5; do tz_key tab; done
tz_key enter
tz_expect_rail_selected "Enter on the rail's compress entry shows the compress page" 1
tz_shot compress-page-focused
tz_key enter
tz_answer_dialog "adding the file" "$(tz_winpath "$src/notes.txt")"
tz_shot compress-source-added
tz_to_last_control
tz_shot compress-start-focused
tz_key enter
TZ_EXPECT_MS=60000 tz_expect_panel_ended "the compress task ended"
tz_shot compress-ended
tz_expect_panel_outcome "compressing" succeeded
tz_key escape
tz_panel_geometry
tz_expect "Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
[ -f "$made" ] || tz_fail "no $made after compressing"
e2e_log "ok: compressed with the keyboard alone"
# Beside its source the proposed folder would be the source file's own name.
mkdir -p "$SCENARIO_WORK/made"
mv "$made" "$moved"

# From Start compressing Tab wraps to the minimise button; five more reach the extract entry.
for _ in 1 2 3 4 5 6; do tz_key tab; done
tz_key enter
tz_expect_rail_selected "Enter on the rail's extract entry shows the extract page" 2
tz_key enter
tz_answer_dialog "choosing the archive" "$(tz_winpath "$moved")"
tz_shot extract-archive-chosen
tz_to_last_control
tz_shot extract-start-focused
tz_key enter
TZ_EXPECT_MS=60000 tz_expect_panel_ended "the extract task ended"
tz_shot extract-ended
tz_expect_panel_outcome "extracting" succeeded
tz_key escape
cmp -s "$src/notes.txt" "$out/notes.txt" || tz_fail "the extracted notes.txt differs from its source (or is missing)"
e2e_log "ok: extracted with the keyboard alone, the same bytes"
tz_expect_no_box "after compressing and extracting"
tz_close
