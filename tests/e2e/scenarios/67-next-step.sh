# Where a user looks for the next step, in Swedish, Japanese and Russian. On the extract page a
# protected archive is chosen and its password typed: Enter lists it, the folder beside it is
# proposed and Start is enabled. A .tar.xz is said to be compressed with xz, not to be no archive.
# A damaged archive with a recovery record ends in the failure panel, whose first button has the
# focus (Tab shows it there, the next goes right). The tasks page and the pages at the smallest
# size keep their key facts. Screenshots of each for a person to look at.
source "$E2E_SOURCE_DIR/file_dialog.sh"
source "$E2E_SOURCE_DIR/extract_steps.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner
password="losenord 7"

input="$SCENARIO_WORK/input"
mkdir -p "$input"
printf 'hemligt\n' >"$input/hemligt.txt"
TZ_ZEB_STDIN=$password tz_zeb_create "$(tz_winpath "$input/hemligt.txt")" -o "$(tz_winpath "$SCENARIO_WORK/locked.zeb")" \
  --encrypt --password-stdin
tar -cJf "$SCENARIO_WORK/notes.tar.xz" -C "$input" hemligt.txt
noise="$SCENARIO_WORK/noise"
mkdir -p "$noise"
for n in 1 2 3 4; do head -c 400000 /dev/urandom >"$noise/f$n.bin"; done
tz_zeb_create "$(tz_winpath "$noise/f1.bin")" "$(tz_winpath "$noise/f2.bin")" "$(tz_winpath "$noise/f3.bin")" \
  "$(tz_winpath "$noise/f4.bin")" -o "$(tz_winpath "$SCENARIO_WORK/recorded.zeb")" --chunk 256K --recovery 5
flip_chunk_byte "$SCENARIO_WORK/recorded.zeb"

# The extract page at its top: the archive card's Choose... and, for a protected archive, its
# password field.
choose_archive() {
  tz_click $(( TZ_W - 119 )) 317
  tz_move 100 60
  tz_answer_dialog "$1" "$(tz_winpath "$2")"
  tz_settle
}

for language in sv-SE ja-JP ru-RU; do
  rm -rf "$SCENARIO_WORK/locked" "$SCENARIO_WORK/recorded"
  tz_seed_settings "language=$language" previewPane=0
  tz_start
  tz_click_repeatable 43 "$(tz_rail_y 2)"
  tz_expect_rail_selected "$language: the extract page" 2

  choose_archive "$language: the protected archive" "$SCENARIO_WORK/locked.zeb"
  tz_click 300 423
  tz_type "$password"
  tz_key enter
  tz_move 100 60
  tz_scroll_to_end
  tz_extract_geometry 1
  tz_expect "$language: Enter after the password enables Start" "130,$(( TZ_START_Y + 10 ))=brandRed"
  tz_shot "$language-password-entered"
  tz_extract_and_expect "$language-extracted" succeeded
  tz_expect_content "$SCENARIO_WORK/locked/hemligt.txt" "hemligt" "$language: the proposed folder"

  tz_scroll_to_top
  choose_archive "$language: the .tar.xz" "$SCENARIO_WORK/notes.tar.xz"
  tz_shot "$language-tar-xz"

  choose_archive "$language: the damaged archive" "$SCENARIO_WORK/recorded.zeb"
  tz_scroll_to_end
  tz_extract_geometry 0
  tz_click 200 "$TZ_START_Y"
  tz_move 100 60
  tz_expect_panel_ended_grown "$language: the damaged extraction"
  tz_key tab
  tz_expect_panel_focus "$language: the first Tab shows the focus on the first button" first
  tz_shot "$language-failure-panel-focused"
  tz_key tab
  tz_expect_panel_focus "$language: the next Tab goes right" "$TZ_FOCUS_LEFT"
  tz_key escape

  tz_click_repeatable 43 "$(tz_rail_y 3)"
  tz_expect_rail_selected "$language: the tasks page" 3
  tz_shot "$language-tasks"
  tz_shrink_to_smallest
  tz_shot "$language-tasks-smallest"
  tz_click_repeatable 43 "$(tz_rail_y 2)"
  tz_expect_rail_selected "$language: the extract page at the smallest size" 2
  tz_shot "$language-extract-smallest"
  tz_expect_no_box "$language: after the steps"
  tz_close
done
e2e_log "ok: the next steps in three languages"
