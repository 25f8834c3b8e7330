# Names Windows trims: "name.zeb", "name .zeb" and "name..zeb" in one Extract to Folder job, beside
# the user's own folder "name" holding mine.txt. Windows makes "name " and "name." as "name", so
# each archive gets a folder of its own numbered past the user's, "name (2)" to "name (4)", and the
# user's folder keeps only its own file.
tz_seed_settings language=en-US
source "$E2E_SOURCE_DIR/extract_steps.sh"
source "$E2E_SOURCE_DIR/shell_jobs.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
in="$SCENARIO_WORK/in"
mkdir -p "$in/name"
echo "the user's own" >"$in/name/mine.txt"

# zeb makes the archive under the name Windows resolves, so the trimmed names are given on this side.
names=("name.zeb" "name .zeb" "name..zeb")
for k in 0 1 2; do
  mkdir -p "$SCENARIO_WORK/src$k"
  echo "archive $k" >"$SCENARIO_WORK/src$k/f$k.txt"
  tz_zeb_create "$(tz_winpath "$SCENARIO_WORK/src$k/f$k.txt")" -o "$(tz_winpath "$SCENARIO_WORK/a$k.zeb")"
  mv "$SCENARIO_WORK/a$k.zeb" "$in/${names[$k]}"
done

tz_start
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the home page is drawn" 0
job=$(write_job 62626262626262626262626262626262 3 "$in/${names[0]}" "$in/${names[1]}" "$in/${names[2]}")
tz_drive copydata "$TZ_MAIN_CLASS" "$(job_winpath "$job")" --timeout 10000 || tz_fail "hand-off: $(tz_get error)"
[ "$(tz_get reply)" = 1 ] || tz_fail "the job was answered $(tz_get reply)"

for k in 0 1 2; do
  folder="$in/name ($(( k + 2 )))"
  tz_wait_file "$folder/f$k.txt" 0 60000
  cmp "$folder/f$k.txt" "$SCENARIO_WORK/src$k/f$k.txt" || tz_fail "\"$folder\" holds another f$k.txt"
done
tz_expect_panel_ended "the last extraction has ended"
tz_shot extracted
[ "$(ls -A "$in/name")" = mine.txt ] || tz_fail "the user's folder \"name\" now holds: $(ls -A "$in/name" | tr '\n' ' ')"
[ "$(find "$in" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 4 ] ||
  tz_fail "folders beside the archives: $(find "$in" -mindepth 1 -maxdepth 1 -type d -printf '"%f" ')"
tz_expect_no_box "after the extractions"
e2e_log "ok: three archives whose names Windows trims to one went to three folders of their own"
tz_close
