# The compress and extract pages in languages whose labels are longer than the English ones: the
# buttons grow to hold their labels on one line. Screenshots of both pages in each language, at the
# top and scrolled to the end, are looked at; the checks here only hold the path through them.
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner
input="$SCENARIO_WORK/input"
mkdir -p "$input"
printf 'alpha\n' >"$input/alpha.txt"
printf 'beta\n' >"$input/beta.txt"
archive="$SCENARIO_WORK/sample.zeb"
tz_zeb c "$(tz_winpath "$input/alpha.txt")" "$(tz_winpath "$input/beta.txt")" -o "$(tz_winpath "$archive")" ||
  tz_fail "zeb c: $TZ_OUT"

for language in de-DE ru-RU; do
  tz_seed_settings "language=$language" previewPane=0
  tz_start "$(tz_winpath "$archive")"
  tz_expect "$language: the viewer lists sample.zeb" "141,566=white" "135,557=216,220,227"
  # "Extract all" in the action row under two rows.
  tz_click 427 $(( 564 + 64 + 20 + 24 ))
  tz_move 100 60
  tz_expect "$language: the extract page, its archive listed" "24,$(tz_rail_y 2)=brandTint"
  tz_scroll_to_top
  tz_shot "$language-extract-top"
  tz_scroll_to_end
  tz_shot "$language-extract-end"
  tz_click_repeatable 43 "$(tz_rail_y 1)"
  tz_move 100 60
  tz_expect_rail_selected "$language: the compress page" 1
  tz_shot "$language-compress-top"
  tz_scroll_to_end
  tz_shot "$language-compress-end"
  tz_close
done

# Every page at the window's smallest size, in the languages whose words run longest (German,
# Finnish, Hungarian), whose labels do (French, Brazilian Portuguese), or whose scripts differ
# (Russian, Japanese): long pages are shot screen by screen down to their end.
# Whether the client point (DIPs) shows the colour.
shows_colour() {
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" $(( $1 * TZ_DPI / 96 )) $(( $2 * TZ_DPI / 96 ))
  tz_close_enough "$TZ_SCREEN" "$(tz_colour_rgb "$3")"
}
# A shot of each screenful of the page, down to its end (where the scroll bar's thumb meets the
# end of its track); one shot when the page has no scroll bar. The bar runs along the page's right
# edge, $2 DIPs left of the window's (the preview pane and its splitter).
shots_to_the_end() {
  local k bar=$(( TZ_W - ${2:-0} - 6 ))
  tz_shot "$1"
  shows_colour "$bar" 135 scrollThumb || return 0
  for k in 1 2 3 4 5 6 7 8 9 10; do
    ! shows_colour "$bar" $(( TZ_H - 10 )) scrollThumb || return 0
    tz_key_scroll pagedown
    tz_shot "$1-$k"
  done
}
for language in de-DE ru-RU hu-HU fr-FR pt-BR fi-FI ja-JP; do
  tz_seed_settings "language=$language" previewPaneWidth=380
  tz_start "$(tz_winpath "$archive")"
  tz_shrink_to_smallest
  tz_expect "$language: the viewer lists sample.zeb" "24,$(tz_rail_y 2)=brandTint"
  tz_move 100 60
  shots_to_the_end "$language-smallest-viewer" $(( 380 + 8 ))
  for k in "${!TZ_RAIL_PAGES[@]}"; do
    page=${TZ_RAIL_PAGES[$k]}
    tz_click 43 "$(tz_rail_y "$k")"
    tz_move 100 60
    tz_expect_rail_selected "$language: the $page page is shown" "$k"
    shots_to_the_end "$language-smallest-$page"
  done
  tz_close
done
