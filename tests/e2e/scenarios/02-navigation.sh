# Navigation: a click on each rail entry selects it and shows its page.
tz_seed_settings language=en-US
tz_seed_history 'C:\users\Public\Documents\photos-2024.zeb|73400320|104857600|5230' \
  'C:\users\Public\Documents\report.zeb|1048576|3145728|410'
tz_start
for k in "${!TZ_RAIL_PAGES[@]}"; do
  tz_click_repeatable 43 "$(tz_rail_y "$k")"
  tz_expect_rail_selected "after a click on the ${TZ_RAIL_PAGES[$k]} entry it alone is tinted" "$k"
  tz_shot "${TZ_RAIL_PAGES[$k]}"
done
tz_click_repeatable 43 "$(tz_rail_y 0)"
tz_expect_rail_selected "back home" 0
# A click sent at once after a click that changed the page lands on the new page: the driver waits
# until the window has drawn it. Under the settings page's Compact button the home page has its
# Extract Archive card, which a click sent too early would open.
tz_click_repeatable 43 "$(tz_rail_y 5)"
tz_click 570 535
tz_move 100 60
tz_expect_rail_selected "the settings page stays after the click on Compact" 5
tz_expect "the click at once after the page change chose Compact" "500,535=brandRed" "320,535=white"
tz_expect_no_box "after visiting every page"
tz_close
