# Keyboard: Tab and Shift+Tab move the focus through the focusable controls in paint order (the
# three window buttons, then the rail), Escape hides the ring, Enter activates the focused control,
# and the page it opens has its first control focused.
tz_seed_settings language=en-US
tz_start
# The ring is 2 DIPs wide, 1 to 3 DIPs outside the control: left of a rail square (19 .. 67) at x 17.
ring() { echo "17,$(tz_rail_y "$1")"; }

for _ in 1 2 3 4; do tz_key tab; done
tz_expect "four Tabs from no focus (minimise, maximise, close, home) ring the home entry" \
  "$(ring 0)=textPrimary" "$(ring 1)=railBackground"
tz_key tab
tz_expect "Tab rings the compress entry" "$(ring 1)=textPrimary" "$(ring 0)=railBackground"
tz_shot tab-compress
tz_key tab shift
tz_expect "Shift+Tab rings the home entry again" "$(ring 0)=textPrimary" "$(ring 1)=railBackground"
tz_key tab
tz_expect "Tab rings the compress entry again" "$(ring 1)=textPrimary"
tz_key escape
tz_expect "Escape hides the ring" "$(ring 1)=railBackground"
tz_expect_rail_selected "the home page is still shown" 0
tz_key enter
tz_expect_rail_selected "Enter on the focused compress entry shows the compress page" 1

# The page opened gives its first control (Add files, its left edge at x 822) the focus: the rail's
# entry lost it. Escape had hidden the cue, so the first Tab shows it there rather than moving on.
# Fourteen Shift+Tabs walk back through the toolbar's three buttons and search field, the seven
# rail entries and the window buttons to the minimise button, which Enter then presses; from no
# focus they would have ended inside the page.
add_files_ring=820,272
tz_expect "the rail entry no longer has the focus, and no cue shows yet" "$(ring 1)=railBackground" "$add_files_ring=white"
tz_key tab
tz_expect "Tab shows the cue on Add files" "$add_files_ring=textPrimary" "$(ring 1)=railBackground"
tz_shot compress-first-control
for _ in $(seq 14); do tz_key tab shift; done
tz_key enter
tz_drive wait-window "$TZ_MAIN_CLASS" "$TZ_EXPECT_MS" --state iconic ||
  tz_fail "fourteen Shift+Tabs from the page's first control and Enter minimise the window: $(tz_get error)"
e2e_log "ok: fourteen Shift+Tabs from the page's first control and Enter minimise the window"
normal_size="TZ_WIDTH_PX == $TZ_WIDTH_PX && TZ_HEIGHT_PX == $TZ_HEIGHT_PX"
tz_drive show "$TZ_MAIN_CLASS" restore || tz_fail "restoring the window: $(tz_get error)"
tz_wait_window normal "$normal_size"
tz_expect_rail_selected "restored, the window shows the compress page again" 1
tz_expect_no_box "after the keys"
tz_close
