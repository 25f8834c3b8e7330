# Languages: every page in English, German (long words), Russian (another script), Finnish and
# Hungarian (long words), Brazilian Portuguese (long labels), Japanese, Simplified Chinese, Korean
# and Thai (other scripts, drawn with the Noto fonts the harness registers), for a person to look
# at; each run starts from settings.txt naming the language. The long pages are also shown
# scrolled to their end.
# Wine does not shape Devanagari nor break Thai lines at word boundaries as Windows does: its Thai
# screenshots show where text goes, not how Windows breaks it, and Hindi is judged by its catalogue
# text, not by screenshots.
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
for language in en-US de-DE ru-RU fi-FI hu-HU pt-BR ja-JP zh-CN ko-KR th-TH; do
  tz_seed_settings "language=$language"
  tz_start
  for k in "${!TZ_RAIL_PAGES[@]}"; do
    page=${TZ_RAIL_PAGES[$k]}
    tz_click_repeatable 43 "$(tz_rail_y "$k")"
    tz_expect_rail_selected "$language: the $page page is shown" "$k"
    tz_shot "$language-$page"
    if [ "$language" != en-US ] && { [ "$page" = tools ] || [ "$page" = settings ]; }; then
      tz_move 600 400
      tz_scroll_to_end
      tz_shot "$language-$page-end"
    fi
  done
  tz_close
done
