# Extracting from the window with each policy for files already there: an archive made by zeb.exe
# is opened from the command line, handed to the extract page with "Extract all", and extracted
# into its proposed folder (named after the archive), which already holds one of its files.
# Stop fails and keeps that file; skip keeps it and writes the rest; replace overwrites it; a
# folder that takes no new file fails the extraction.
source "$E2E_SOURCE_DIR/extract_steps.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner

input="$SCENARIO_WORK/input"
mkdir -p "$input"
printf 'new alpha\n' >"$input/alpha.txt"
printf 'new beta\n' >"$input/beta.txt"
archive="$SCENARIO_WORK/sample.zeb"
tz_zeb_create "$(tz_winpath "$input/alpha.txt")" "$(tz_winpath "$input/beta.txt")" -o "$(tz_winpath "$archive")"
target="$SCENARIO_WORK/sample"
mkdir -p "$target"
printf 'old alpha\n' >"$target/alpha.txt"

tz_seed_settings language=en-US previewPane=0
tz_start "$(tz_winpath "$archive")"
tz_expect "the viewer lists sample.zeb" "141,566=white" "135,557=216,220,227"
tz_viewer_extract_all 2
tz_scroll_to_end
tz_extract_geometry 0
tz_expect "the extract page shows, stopping on existing files" "$(( TZ_POLICY_X[0] - 56 )),$TZ_POLICY_Y=brandRed"
tz_shot extract-page

tz_extract_and_expect stop failed
tz_expect_content "$target/alpha.txt" "old alpha" "stop"
e2e_log "ok: stop fails and keeps the existing file"
rm -f "$target/beta.txt"

tz_choose_policy 1
tz_extract_and_expect skip succeeded
tz_expect_content "$target/alpha.txt" "old alpha" "skip"
tz_expect_content "$target/beta.txt" "new beta" "skip"
e2e_log "ok: skip keeps the existing file and writes the rest"

tz_choose_policy 2
tz_extract_and_expect replace succeeded
tz_expect_content "$target/alpha.txt" "new alpha" "replace"
tz_expect_content "$target/beta.txt" "new beta" "replace"
leftovers=$(find "$target" -type f ! -name alpha.txt ! -name beta.txt)
[ -z "$leftovers" ] || tz_fail "replace left files behind: $leftovers"
e2e_log "ok: replace overwrites the existing file and leaves nothing else"

# A folder that takes no new file (read-only for a user; the super-user is refused only by an
# immutable folder): the extraction fails, the folder keeps what it held and no staging file is
# left. The panel names the folder, never a staging file (looked at on the shot).
writable() { touch "$target/.probe" 2>/dev/null && rm -f "$target/.probe"; }
trap 'chattr -i "$target" 2>/dev/null; chmod 755 "$target" 2>/dev/null; scenario_cleanup' EXIT
chmod 555 "$target"
writable && chattr +i "$target" 2>/dev/null
if writable; then
  e2e_log "skipped the read-only folder: this file system lets the super-user write everywhere"
else
  tz_extract_and_expect read-only-folder failed brandRed
  chattr -i "$target" 2>/dev/null || true
  chmod 755 "$target"
  tz_expect_content "$target/alpha.txt" "new alpha" "read-only folder"
  [ "$(find "$target" -type f | wc -l)" = 2 ] || tz_fail "the read-only folder was written: $(ls -a "$target")"
  e2e_log "ok: a read-only folder fails the extraction and keeps what it held"
fi
tz_expect_no_box "after four extractions"
tz_close
