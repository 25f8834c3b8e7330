# A failed extraction keeps the files it had finished, and its panel says how many and offers Open
# folder: an archive of three files, made by zeb.exe, is extracted with the policy that stops into
# a folder that already holds its last file, in English, German and Polish. Then a damaged archive
# in each language: the files wholly before the damaged chunk are kept, byte for byte, and the
# panel's lines are kept as a screenshot for a person to read. Then, in Turkish, Spanish and Italian,
# the same damage in an encrypted archive opened with the right password (damage, not a wrong
# password); in Spanish and Italian, an archive with a recovery record that comes from a split set
# whose third part is damaged: merged from the tools page, which names the part and joins the set
# all the same; its extraction fails, its panel offers Repair, which restores the archive byte for
# byte, and then Extract again, which completes the extraction into the same folder.
source "$E2E_SOURCE_DIR/extract_steps.sh"
# shellcheck source=../file_dialog.sh
source "$E2E_SOURCE_DIR/file_dialog.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner

input="$SCENARIO_WORK/input"
mkdir -p "$input"
for n in 1 2 3; do printf 'new %s\n' "$n" >"$input/$n.txt"; done
archive="$SCENARIO_WORK/sample.zeb"
tz_zeb_create "$(tz_winpath "$input/1.txt")" "$(tz_winpath "$input/2.txt")" "$(tz_winpath "$input/3.txt")" \
  -o "$(tz_winpath "$archive")"
target="$SCENARIO_WORK/sample"

# Four files of 400,000 random bytes in 256 KiB chunks, one byte flipped in chunk 6: f1 to f3 lie
# wholly before it, f4 reaches into it.
noise="$SCENARIO_WORK/noise"
mkdir -p "$noise"
for n in 1 2 3 4; do head -c 400000 /dev/urandom >"$noise/f$n.bin"; done
damaged="$SCENARIO_WORK/damaged.zeb"
tz_zeb_create "$(tz_winpath "$noise/f1.bin")" "$(tz_winpath "$noise/f2.bin")" "$(tz_winpath "$noise/f3.bin")" \
  "$(tz_winpath "$noise/f4.bin")" -o "$(tz_winpath "$damaged")" --chunk 256K
flip_chunk_byte "$damaged"
damaged_target="$SCENARIO_WORK/damaged"

# The four files of folder $2 are those of the source folder $1.
same_as_source() {
  local n
  for n in 1 2 3 4; do cmp -s "$1/f$n.bin" "$2/f$n.bin" || return 1; done
}

# After a click in an ended panel on a button that starts a task, the clicked panel stays on the
# screen until the new task's own is drawn, which on a loaded machine can be a while: taken for
# the new one, it would tell a task ended that has not begun. So first the task's work is awaited
# (the command $3... holds, within 90 s, else the scenario fails with $2), then a panel that has
# ended in success (the clicked panel of a failure is not one).
await_task_from_panel() {
  local fact=$1 unmet=$2 end
  shift 2
  e2e_deadline end 90000
  until "$@"; do
    e2e_before "$end" || { tz_shot "failed"; tz_fail "$fact: $unmet"; }
    e2e_pause 0.2
  done
  e2e_deadline end 90000
  until tz_expect_panel_ended_grown "$fact" && tz_panel_outcome_is succeeded; do
    e2e_before "$end" || { tz_shot "failed"; tz_fail "$fact: the task did not end in success"; }
    e2e_pause 0.2
  done
  e2e_log "ok: $fact: the task succeeded"
}

# The row of the ended panel's buttons, found from Close, the accent button at its lower right.
panel_button_row() {
  tz_panel_geometry
  local y points=() k=0 line first="" last=""
  for (( y = TZ_PANEL_CY; y < TZ_PANEL_CY + 220; y++ )); do
    points+=("$(( (TZ_PANEL_X1 - 36) * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
  done
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
  while IFS= read -r line; do
    if tz_close_enough "$line" "${TZ_COLOURS[brandRed]}"; then
      [ -n "$first" ] || first=$(( TZ_PANEL_CY + k ))
      last=$(( TZ_PANEL_CY + k ))
    fi
    k=$(( k + 1 ))
  done <<<"$TZ_SCREEN"
  [ -n "$first" ] || { tz_shot "failed"; tz_fail "$1: no Close button below the panel's middle"; }
  TZ_BUTTON_ROW=$(( (first + last) / 2 ))
}

# Extract all of the archive the viewer lists, and wait for the panel to end, failed; $1 names the step.
extract_damaged() {
  tz_viewer_extract_all 4
  tz_scroll_to_end
  tz_extract_geometry "$2"
  tz_click 200 "$TZ_START_Y"
  tz_move 100 60
  tz_expect_panel_ended_grown "$1"
  tz_expect_panel_outcome "$1" failed
  tz_shot "$1"
}

# Whether the ended panel shows Open folder: its folder icon, drawn dark in the button left of
# Close.
expect_open_folder() {
  local middle x y dark=0 r g b points=()
  panel_button_row "$1"
  middle=$TZ_BUTTON_ROW
  for (( x = TZ_PANEL_X1 - 282; x <= TZ_PANEL_X1 - 260; x++ )); do
    for y in $(( middle - 4 )) "$middle" $(( middle + 4 )); do
      points+=("$(( x * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
    done
  done
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
  while read -r r g b; do
    [ "$r" != - ] && [ $(( r + g + b )) -lt 300 ] && dark=1
  done <<<"$TZ_SCREEN"
  [ "$dark" = 1 ] || { tz_shot "failed"; tz_fail "$1: the panel offers no Open folder"; }
  e2e_log "ok: $1: the panel offers Open folder"
}

for language in en-US de-DE pl-PL; do
  rm -rf "$target"
  mkdir -p "$target"
  printf 'old 3\n' >"$target/3.txt"
  tz_seed_settings "language=$language" previewPane=0
  tz_start "$(tz_winpath "$archive")"
  tz_expect "$language: the viewer lists sample.zeb" "141,566=white" "135,557=216,220,227"
  tz_viewer_extract_all 3
  tz_scroll_to_end
  tz_extract_geometry 0
  tz_expect "$language: the extract page stops on existing files" "$(( TZ_POLICY_X[0] - 56 )),$TZ_POLICY_Y=brandRed"
  tz_click 200 "$TZ_START_Y"
  tz_move 100 60
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$language: the task has ended"
  tz_expect_panel_outcome "$language" failed
  expect_open_folder "$language"
  tz_shot "failed-$language"
  tz_expect_content "$target/1.txt" "new 1" "$language"
  tz_expect_content "$target/2.txt" "new 2" "$language"
  tz_expect_content "$target/3.txt" "old 3" "$language"
  e2e_log "ok: $language: the two files before the one in the way were kept"
  tz_expect_no_box "$language: after the extraction"
  tz_close
done

for language in en-US de-DE pl-PL; do
  rm -rf "$damaged_target"
  tz_seed_settings "language=$language" previewPane=0
  tz_start "$(tz_winpath "$damaged")"
  tz_expect "$language: the viewer lists damaged.zeb" "141,566=white" "135,557=216,220,227"
  # The summary names the damage and what can still be done: the card grows with it.
  extract_damaged "damaged-$language" 0
  tz_key escape
  for n in 1 2 3; do
    cmp -s "$noise/f$n.bin" "$damaged_target/f$n.bin" || tz_fail "$language: f$n.bin, before the damage, was not kept whole"
  done
  [ ! -e "$damaged_target/f4.bin" ] || tz_fail "$language: f4.bin, which reaches into the damage, was left behind"
  e2e_log "ok: $language: the three files before the damaged chunk were kept"
  tz_expect_no_box "$language: after the damaged extraction"
  tz_close
done

# The same four files encrypted, and with a recovery record, each damaged in the same chunk.
password="right horse 42"
locked="$SCENARIO_WORK/locked.zeb"
TZ_ZEB_STDIN=$password tz_zeb_create "$(tz_winpath "$noise/f1.bin")" "$(tz_winpath "$noise/f2.bin")" \
  "$(tz_winpath "$noise/f3.bin")" "$(tz_winpath "$noise/f4.bin")" -o "$(tz_winpath "$locked")" --chunk 256K \
  --encrypt --password-stdin
flip_chunk_byte "$locked"
sound="$SCENARIO_WORK/sound-recorded.zeb"
recorded="$SCENARIO_WORK/recorded.zeb"
tz_zeb_create "$(tz_winpath "$noise/f1.bin")" "$(tz_winpath "$noise/f2.bin")" "$(tz_winpath "$noise/f3.bin")" \
  "$(tz_winpath "$noise/f4.bin")" -o "$(tz_winpath "$sound")" --chunk 256K --recovery 5
cp "$sound" "$SCENARIO_WORK/damaged-recorded.zeb"
flip_chunk_byte "$SCENARIO_WORK/damaged-recorded.zeb"
# The same archive split into parts of 512 KiB, the byte in chunk 6 flipped in part 3 (behind its
# 64-byte header): merged, it is the damaged archive above.
set="$SCENARIO_WORK/set.zeb"
cp "$sound" "$set"
tz_zeb split "$(tz_winpath "$set")" --part-size 512K || tz_fail "zeb split: $TZ_OUT"
"$E2E_PYTHON" - "$set.003" <<'PY' || tz_fail "damaging part 3"
import sys
with open(sys.argv[1], "r+b") as f:
    at = 64 + 1450000 - 2 * 524288
    f.seek(at)
    byte = f.read(1)[0]
    f.seek(at)
    f.write(bytes([byte ^ 0x5A]))
PY
cp "$set.003" "$SCENARIO_WORK/part3-as-given"

# The command line says the same: damage in f4.bin, the files kept, and for the archive with a
# record the command that repairs it.
rc=0
TZ_ZEB_STDIN=$password tz_zeb x "$(tz_winpath "$locked")" -o "$(tz_winpath "$SCENARIO_WORK/cli-locked")" \
  --password-stdin || rc=$?
[ "$rc" = 3 ] && [[ "$TZ_OUT" == *"Archive is damaged in entry (Chunk 6 failed its authentication check): f4.bin"* ]] &&
  [[ "$TZ_OUT" == *"3 files extracted in full before the failure were kept"* ]] ||
  tz_fail "zeb x of the damaged encrypted archive (exit $rc): $TZ_OUT"
rc=0
tz_zeb t "$(tz_winpath "$SCENARIO_WORK/damaged-recorded.zeb")" || rc=$?
[ "$rc" = 3 ] && [[ "$TZ_OUT" == *"f4.bin"* ]] && [[ "$TZ_OUT" == *"zeb repair "* ]] ||
  tz_fail "zeb t of the damaged archive with a record (exit $rc): $TZ_OUT"
e2e_log "ok: zeb names the damaged entry, the files kept and the repair"

expect_kept() {
  for n in 1 2 3; do
    cmp -s "$noise/f$n.bin" "$2/f$n.bin" || tz_fail "$1: f$n.bin, before the damage, was not kept whole"
  done
  [ ! -e "$2/f4.bin" ] || tz_fail "$1: f4.bin, which reaches into the damage, was left behind"
  e2e_log "ok: $1: the three files before the damaged chunk were kept"
}

# The tools page of a program started on its home page, from the keyboard alone: eight Tabs reach
# the rail's tools entry; with no archive chosen the page's last control is Merge. The set is
# merged into $1; the panel ends failed, naming the damaged part, and is shot for a person to read.
merge_damaged_set() {
  rm -f "$1"
  tz_seed_settings "language=$language" previewPane=0
  tz_start
  for _ in 1 2 3 4 5 6 7 8; do tz_key tab; done
  tz_key enter
  tz_expect_rail_selected "$language: Enter on the rail's tools entry shows the tools page" 4
  tz_to_last_control
  tz_key enter
  tz_answer_dialog "$language: merge: the first part" "$(tz_winpath "$set.001")"
  tz_answer_dialog "$language: merge: the output" "$(tz_winpath "$1")"
  tz_move 100 60
  tz_expect_panel_ended_grown "merged-$language"
  tz_expect_panel_outcome "merged-$language" failed
  tz_shot "merged-$language"
  cmp -s "$1" "$SCENARIO_WORK/damaged-recorded.zeb" || tz_fail "$language: the merge did not join the damaged set"
  cmp -s "$set.003" "$SCENARIO_WORK/part3-as-given" || tz_fail "$language: the merge changed the damaged part"
  e2e_log "ok: $language: the set with a damaged part was joined all the same"
  tz_key escape
  tz_expect_no_box "$language: after the merge"
  tz_close
}

for language in tr-TR es-ES it-IT; do
  rm -rf "$SCENARIO_WORK/locked"
  tz_seed_settings "language=$language" previewPane=0
  tz_start "$(tz_winpath "$locked")"
  tz_expect "$language: the viewer asks for the password" "135,549=windowBackground" "141,480=white"
  tz_type "$password"
  tz_key enter
  tz_move 100 60
  tz_expect "$language: the right password lists locked.zeb" "141,566=white" "135,557=216,220,227"
  extract_damaged "locked-$language" 1
  expect_kept "$language, encrypted" "$SCENARIO_WORK/locked"
  tz_key escape
  tz_expect_no_box "$language: after the encrypted extraction"
  tz_close

  # The archive with a record comes from the damaged split set, in two languages.
  [ "$language" != tr-TR ] || continue
  rm -rf "$SCENARIO_WORK/recorded"
  merge_damaged_set "$recorded"
  tz_seed_settings "language=$language" previewPane=0
  tz_start "$(tz_winpath "$recorded")"
  tz_expect "$language: the viewer lists recorded.zeb" "141,566=white" "135,557=216,220,227"
  extract_damaged "recorded-$language" 0
  expect_kept "$language, with a record" "$SCENARIO_WORK/recorded"
  # Close at the right, then Repair; Open folder, for the kept files, beyond it.
  panel_button_row "$language"
  tz_click $(( TZ_PANEL_X1 - 178 )) "$TZ_BUTTON_ROW"
  tz_move 100 60
  await_task_from_panel "repaired-$language" "Repair did not restore the archive" cmp -s "$sound" "$recorded"
  tz_shot "repaired-$language"
  e2e_log "ok: $language: Repair in the failure panel restored the archive byte for byte"
  # Close at the right, then Extract again, in the place Repair had.
  panel_button_row "$language"
  tz_click $(( TZ_PANEL_X1 - 178 )) "$TZ_BUTTON_ROW"
  tz_move 100 60
  await_task_from_panel "extracted-again-$language" "after Extract again, the files are not the source's" \
    same_as_source "$noise" "$SCENARIO_WORK/recorded"
  tz_shot "extracted-again-$language"
  e2e_log "ok: $language: Extract again completed the extraction into the same folder"
  tz_key escape
  tz_expect_no_box "$language: after extracting again"
  tz_close
done
