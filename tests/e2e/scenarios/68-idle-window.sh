# An idle window draws again only what changed: on the home page scrolled to its end, new load
# figures (the processor is kept busy a moment so that they move) are drawn in the resource monitor
# while every other pixel of the window stays as it was; minimized and restored, the window is
# drawn whole again, the same. In Swedish, Japanese and Russian, with a shot of each after the beats.
TZ_EXPECT_MS=30000  # a loaded machine paints slowly

# Screen rectangles (client DIPs to screen pixels): LEFT TOP WIDTH HEIGHT.
screen_rect() {
  echo $(( TZ_LEFT + $1 * TZ_DPI / 96 )) $(( TZ_TOP + $2 * TZ_DPI / 96 )) $(( $3 * TZ_DPI / 96 )) $(( $4 * TZ_DPI / 96 ))
}
digest_of() {
  tz_screen digest $(screen_rect "$@") || tz_fail "reading the screen: $TZ_SCREEN"
  echo "$TZ_SCREEN"
}

# Scrolled to its end, the resource monitor is the last block right of the recent archives, its
# bottom 24 above the page's end, 122 high, from M to R (see the home page's blocks).
monitor_geometry() {
  local right=$(( TZ_W - 28 )) cards
  cards=$(( 42 * (right - 114) / 100 ))
  [ "$cards" -gt 560 ] && cards=560
  MON_L=$(( right - cards ))
  MON_R=$right
  MON_B=$(( TZ_H - 24 ))
  MON_T=$(( MON_B - 122 ))
}
# Every pixel of the window but the monitor's card (and 4 around it), as four digests.
rest_digest() {
  digest_of 0 0 "$TZ_W" $(( MON_T - 4 ))
  digest_of 0 $(( MON_T - 4 )) $(( MON_L - 4 )) $(( TZ_H - MON_T + 4 ))
  digest_of $(( MON_L - 4 )) $(( MON_B + 4 )) $(( TZ_W - MON_L + 4 )) $(( TZ_H - MON_B - 4 ))
  digest_of $(( MON_R + 4 )) $(( MON_T - 4 )) $(( TZ_W - MON_R - 4 )) $(( MON_B - MON_T + 8 ))
}
figures_digest() { digest_of "$MON_L" "$MON_T" $(( MON_R - MON_L )) $(( MON_B - MON_T )); }

# Two busy loops for a few seconds: the processor figure moves.
keep_busy() {
  local k
  for k in 1 2; do
    timeout 4 sh -c 'while :; do :; done' &
    TZ_STARTED_PIDS="$TZ_STARTED_PIDS $!"
  done
}

# Waits up to 20 s for the figures to be drawn anew.
expect_new_figures() {
  local before end
  before=$(figures_digest)
  keep_busy
  e2e_deadline end 20000
  while [ "$(figures_digest)" = "$before" ]; do
    e2e_before "$end" || tz_fail_shot "$1: the load figures were not drawn again in 20 s"
    e2e_pause 0.2
  done
  e2e_log "ok: $1: the load figures were drawn again"
}

# Waits (up to TZ_EXPECT_MS) until the command $2 prints $3 again: a window drawn whole after the
# system showed it again; pixels left stale never come back.
expect_drawn_again() {
  local end; e2e_deadline end TZ_EXPECT_MS
  until [ "$($2)" = "$3" ]; do
    e2e_before "$end" || tz_fail_shot "$1"
    e2e_pause 0.2
  done
  e2e_log "ok: $1"
}

for language in sv-SE ja-JP ru-RU; do
  tz_seed_settings "language=$language" previewPane=0
  tz_start
  tz_expect_rail_selected "$language: the home page" 0
  tz_scroll_to_end
  monitor_geometry
  tz_settle
  rest=$(rest_digest)
  expect_new_figures "$language"
  e2e_pause 1.5  # a few more beats
  [ "$(rest_digest)" = "$rest" ] ||
    tz_fail_shot "$language: the window outside the load figures changed while they were drawn again"
  e2e_log "ok: $language: the rest of the window kept its pixels"
  # The card's white left of its labels and under its last row, drawn with the figures.
  tz_expect "$language: the monitor's card around its rows" "$(( MON_L + 8 )),$(( MON_T + 60 ))=white" \
    "$(( MON_L + 8 )),$(( MON_B - 8 ))=white" "$(( MON_R - 8 )),$(( MON_B - 8 ))=white"
  tz_shot "$language-home-after-beats"

  if [ "$language" = sv-SE ]; then
    width=$TZ_WIDTH_PX height=$TZ_HEIGHT_PX
    tz_drive show "$TZ_MAIN_CLASS" minimize || tz_fail "minimize: $(tz_get error)"
    tz_wait_window iconic "1"
    tz_drive show "$TZ_MAIN_CLASS" restore || tz_fail "restore: $(tz_get error)"
    # Under Wine the window says it is restored a moment before it has its size back.
    tz_wait_window normal "TZ_WIDTH_PX == width && TZ_HEIGHT_PX == height"
    expect_drawn_again "$language: minimized and restored, the window is drawn whole as before" rest_digest "$rest"
  fi
  tz_expect_no_box "$language: after the beats"
  tz_close
done
e2e_log "ok: an idle window draws only its new load figures in three languages"
