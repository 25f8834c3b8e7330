# shellcheck shell=bash
# Steps of the extraction scenarios, sourced after harness.sh: an archive made by zeb.exe, opened
# from the command line in the viewer and handed to the extract page with "Extract all", the
# extract page's controls, and the extraction's outcome read from the task panel.

# zeb.exe c with the given arguments (a password, when $TZ_ZEB_STDIN holds one, on its input).
tz_zeb_create() { tz_zeb c "$@" || tz_fail "zeb c $*: $TZ_OUT"; }

# The viewer of an archive listed with $1 entries, flat: its entries card starts at 408 and ends
# at 564 + 32 per row; "Extract all" sits in the action row 20 below, from L + 238 to L + 388.
tz_viewer_extract_all() {
  local action_top=$(( 564 + 32 * $1 + 20 ))
  tz_click 427 $(( action_top + 24 ))
  tz_move 100 60
  # Keys sent before the page has changed would go to the viewer instead. The rail marks the
  # extract entry on both pages; the viewer of a few entries fits the window and the extract page
  # does not, so its scroll bar's thumb is what tells the page has changed.
  tz_expect_rail_selected "\"Extract all\" opens the extract page" 2
  tz_expect "the extract page is drawn, with its scroll bar" "$(( TZ_W - 6 )),135=scrollThumb"
}

# The extract page scrolled to its end: the start row 24 above the bottom, the policy card 20 above
# it (156 high), the destination card (116) and the archive card 18 apart above that.
# $1: whether the archive card shows its password field (282 high instead of 206).
tz_extract_geometry() {
  TZ_START_Y=$(( TZ_H - 48 ))
  TZ_POLICY_TOP=$(( TZ_H - 72 - 20 - 156 ))
  TZ_POLICY_Y=$(( TZ_POLICY_TOP + 74 ))
  local archive_top=$(( TZ_POLICY_TOP - 18 - 116 - 18 - ${1:-0} * 76 - 206 ))
  TZ_EXTRACT_PASSWORD_Y=$(( archive_top + 183 ))
}

# The three policy segments, 140 wide from L + 22: stop, skip, replace.
TZ_POLICY_X=(206 346 486)
tz_choose_policy() {
  local k
  tz_click "${TZ_POLICY_X[$1]}" "$TZ_POLICY_Y"
  tz_move 100 60
  local points=()
  for k in 0 1 2; do
    if [ "$k" = "$1" ]; then points+=("$(( TZ_POLICY_X[k] - 56 )),$TZ_POLICY_Y=brandRed")
    else points+=("$(( TZ_POLICY_X[k] - 56 )),$TZ_POLICY_Y=white"); fi
  done
  tz_expect "policy $1 is chosen" "${points[@]}"
}

# Empties the focused text field and types $1 into it.
tz_retype() {
  tz_key end
  tz_key home shift
  tz_key backspace
  [ -z "$1" ] || tz_type "$1"
}

# Starts the extraction and waits for the ended panel; $2 is "succeeded" or "failed"; $3, when
# given, the colour of its headline (tz_expect_panel_headline). With $4 set, the panel is also
# shot at the window's smallest size.
tz_extract_and_expect() {
  tz_click 200 "$TZ_START_Y"
  tz_move 100 60
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$1: the task has ended"
  tz_expect_panel_outcome "$1" "$2"
  [ -z "${3:-}" ] || tz_expect_panel_headline "$1" "$3"
  tz_shot "$1"
  if [ -n "${4:-}" ]; then
    tz_shrink_to_smallest
    tz_expect_panel_ended "$1: the panel at the smallest size"
    tz_shot "$1-smallest"
  fi
  tz_key escape
  tz_expect "$1: Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
}

# File $1 holds exactly the text $2.
tz_expect_content() {
  [ -f "$1" ] || tz_fail "$3: no $1"
  [ "$(cat "$1")" = "$2" ] || tz_fail "$3: $1 holds \"$(cat "$1")\", expected \"$2\""
}

# The ended panel, however far its summary grew it: Close somewhere below its middle.
tz_expect_panel_ended_grown() {
  local end
  e2e_deadline end 90000
  while :; do
    tz_panel_geometry
    tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" $(( (TZ_PANEL_X0 + 8) * TZ_DPI / 96 )) $(( TZ_PANEL_CY * TZ_DPI / 96 ))
    if tz_close_enough "$TZ_SCREEN" "${TZ_COLOURS[white]}"; then
      local y points=() line found=0
      for (( y = TZ_PANEL_CY + 40; y < TZ_PANEL_CY + 200; y += 4 )); do
        points+=("$(( (TZ_PANEL_X1 - 36) * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
      done
      tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
      while IFS= read -r line; do
        tz_close_enough "$line" "${TZ_COLOURS[brandRed]}" && found=1
      done <<<"$TZ_SCREEN"
      [ "$found" = 1 ] && break
    fi
    e2e_before "$end" || { tz_shot "failed"; tz_fail "$1: the task did not end"; }
    e2e_pause 0.2
  done
  e2e_log "ok: $1: the task has ended"
}

# The ended panel's focus cue, a ring in textPrimary just outside the button that has the focus,
# polled until it is drawn: TZ_FOCUS_LEFT is then where its top side starts. With $2 = first, no
# button may stand left of it, read along the buttons' middle; with $2 = a number, it must start
# right of there (where the focus was before a Tab).
tz_expect_panel_focus() {
  local what=$1 where=$2 end y x line k points=() close_top="" ring_left left_of
  tz_panel_geometry
  # The buttons' top edge: where Close's red starts, below the middle of a panel however far it
  # grew. A failure's summary is red too, but no letter's stroke runs 20 points down.
  for (( y = TZ_PANEL_CY; y < TZ_PANEL_CY + 200; y++ )); do
    points+=("$(( (TZ_PANEL_X1 - 36) * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
  done
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
  local red_run=0
  k=0
  while IFS= read -r line; do
    if tz_close_enough "$line" "${TZ_COLOURS[brandRed]}"; then red_run=$(( red_run + 1 )); else red_run=0; fi
    [ "$red_run" -lt 20 ] || { close_top=$(( TZ_PANEL_CY + k - 19 )); break; }
    k=$(( k + 1 ))
  done <<<"$TZ_SCREEN"
  [ -n "$close_top" ] || { tz_shot "failed"; tz_fail "$what: the ended panel's Close was not found"; }
  local row_width=$(( TZ_PANEL_X1 - TZ_PANEL_X0 - 15 ))
  e2e_deadline end "$TZ_EXPECT_MS"
  while :; do
    # Along the ring's top side, 2 above the buttons, then along the buttons' middle.
    points=()
    for y in $(( close_top - 2 )) $(( close_top + 21 )); do
      for (( x = TZ_PANEL_X0 + 8; x < TZ_PANEL_X0 + 8 + row_width; x++ )); do
        points+=("$(( x * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
      done
    done
    tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
    ring_left="" left_of=0
    k=0
    while IFS= read -r line; do
      x=$(( TZ_PANEL_X0 + 8 + k % row_width ))
      if [ "$k" -lt "$row_width" ]; then
        [ -n "$ring_left" ] || ! tz_close_enough "$line" "${TZ_COLOURS[textPrimary]}" || ring_left=$x
      elif [ -n "$ring_left" ] && [ "$x" -le $(( ring_left - 16 )) ]; then
        # Left of the ring's own left side (its top side starts past a corner of radius 10).
        tz_close_enough "$line" "${TZ_COLOURS[white]}" || left_of=$(( left_of + 1 ))
      fi
      k=$(( k + 1 ))
    done <<<"$TZ_SCREEN"
    if [ -n "$ring_left" ]; then
      if [ "$where" = first ] && [ "$left_of" = 0 ]; then break; fi
      if [ "$where" != first ] && [ "$ring_left" -gt $(( where + 20 )) ]; then break; fi
    fi
    if ! e2e_before "$end"; then
      tz_shot "failed"
      tz_fail "$what: the focus ring (from ${ring_left:-nowhere}, $left_of points of buttons left of it) is not where expected ($where)"
    fi
    e2e_pause 0.1
  done
  TZ_FOCUS_LEFT=$ring_left
  e2e_log "ok: $what: the focus ring starts at $ring_left"
}

# One byte of file $1 flipped, at offset 1,450,000: in chunk 6 of an archive of four files of
# 400,000 bytes in 256 KiB chunks, encrypted or not.
flip_chunk_byte() {
  "$E2E_PYTHON" - "$1" <<'PY' || tz_fail "damaging $1"
import sys
with open(sys.argv[1], "r+b") as f:
    f.seek(1450000)
    byte = f.read(1)[0]
    f.seek(1450000)
    f.write(bytes([byte ^ 0x5A]))
PY
}
