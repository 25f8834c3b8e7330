# Each format of the compress page proposes its own first free name. Beside the folder photos lie
# photos.zeb, photos (3).zeb and photos (4).zeb: the page proposes photos (2).zeb, and choosing ZIP
# proposes photos.zip, not the number picked for the .zeb. The next run, with photos.zip made,
# proposes photos (2).zip for ZIP and photos.7z for 7Z.
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
src="$SCENARIO_WORK/photos"
mkdir -p "$src"
for name in alpha beta; do
  for _ in $(seq 100); do echo "line of $name"; done >"$src/$name.txt"
done
for name in photos.zeb "photos (3).zeb" "photos (4).zeb"; do printf "someone's\n" >"$SCENARIO_WORK/$name"; done

# Chooses the format whose segment is at x=$1 (the format row at the top of the page), and keeps
# the proposed destination as screenshot $2.
choose_format() {
  tz_scroll_to_top
  tz_click "$1" 774
  tz_move 100 60
  tz_shot "proposed-$2"
}

# Starts the task with the page as it is, waits for its ended panel, and expects the archive $1,
# tested clean by zeb.exe.
create_expecting() {
  tz_scroll_to_end
  tz_compress_bottom_geometry 0
  tz_expect "$1: the start button is enabled" "120,$TZ_START_Y=brandRed"
  tz_click 219 "$TZ_START_Y"
  tz_move 100 60
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$1: the task has ended"
  tz_expect_panel_outcome "$1" succeeded
  tz_key escape
  tz_expect "$1: Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
  [ -f "$SCENARIO_WORK/$1" ] || tz_fail "the page wrote $(cd "$SCENARIO_WORK" && ls -d photos?*), not $1"
  tz_zeb t "$(tz_winpath "$SCENARIO_WORK/$1")" || tz_fail "$1 does not test clean: $TZ_OUT"
  e2e_log "ok: $1 made"
}

tz_seed_settings language=en-US
tz_start "$(tz_winpath "$src")"
tz_expect_rail_selected "a folder on the command line shows the compress page" 1
tz_shot proposed-zeb
choose_format 376 zip
tz_expect "zip is chosen" 150,774=white 310,774=brandRed
create_expecting photos.zip
[ ! -e "$SCENARIO_WORK/photos (2).zip" ] || tz_fail "a number was carried to the .zip"
tz_close

tz_start "$(tz_winpath "$src")"
tz_expect_rail_selected "the compress page again" 1
choose_format 376 zip-next-run
create_expecting "photos (2).zip"
choose_format 536 7z
tz_expect "7z is chosen" 310,774=white 470,774=brandRed
create_expecting photos.7z
tz_close
for name in photos.zeb "photos (3).zeb" "photos (4).zeb"; do
  [ "$(cat "$SCENARIO_WORK/$name")" = "someone's" ] || tz_fail "$name was changed"
done
