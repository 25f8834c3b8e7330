# The installed folder: `cmake --install` lays the programs out in one folder, and the window, the
# command line and the Explorer extension all run from there, not from the build tree. The
# extension finds the window program beside itself and hands it a job; the folder holds nothing
# the programs do not need.
tz_seed_settings language=en-US
BUILD=$(dirname "$E2E_WORK")
BIN=$(dirname "$TZDRIVE")
TZSHELL="$BIN/tzshell.exe"
[ -f "$TZSHELL" ] || tz_fail "no tzshell.exe (build that target)"
# A folder with a space, as under Program Files.
INST="$SCENARIO_WORK/Installed TOLZEB"
cmake --install "$BUILD" --prefix "$INST" >>"$TZ_LOG" 2>&1 || tz_fail "cmake --install failed (see $TZ_LOG)"
laid_out=$(cd "$INST" && find . -type f | sort | tr '\n' ' ')
expected="./TolZeb.exe ./TolZebShellExt.dll ./scripts/AppxManifest.xml ./scripts/install-shell-extension.ps1 ./scripts/uninstall-shell-extension.ps1 ./zeb.exe "
[ "$laid_out" = "$expected" ] || tz_fail "the installed folder holds \"$laid_out\", expected \"$expected\""
e2e_log "ok: the installed folder holds the three programs and the scripts"

W="$SCENARIO_WORK/files"
mkdir -p "$W/src/Photos"
echo one >"$W/src/Photos/a.txt"
echo two >"$W/src/Photos/b.txt"

# The command line from the installed folder: a round trip through an archive.
zeb() {
  timeout -k 5 120 "$E2E_WINE" "$INST/zeb.exe" "$@" </dev/null >>"$TZ_LOG" 2>&1
}
zeb c "$(tz_winpath "$W/src/Photos")" -o "$(tz_winpath "$W/Photos.zeb")" || tz_fail "installed zeb.exe could not compress"
zeb t "$(tz_winpath "$W/Photos.zeb")" || tz_fail "installed zeb.exe could not test its archive"
mkdir -p "$W/cli-out"
zeb x "$(tz_winpath "$W/Photos.zeb")" -o "$(tz_winpath "$W/cli-out")" || tz_fail "installed zeb.exe could not extract"
diff -r "$W/src/Photos" "$(find "$W/cli-out" -type d -name Photos -print -quit)" >/dev/null ||
  tz_fail "the installed zeb.exe's round trip changed the files"
e2e_log "ok: the installed zeb.exe compresses, tests and extracts"

# The window from the installed folder, and the Explorer extension beside it handing it a job.
TOLZEB_EXE="$INST/TolZeb.exe"
tz_start
TZ_EXPECT_MS=60000 tz_expect_rail_selected "the installed window draws its home page" 0
tz_shot installed-window
mkdir -p "$W/here"
cp "$W/Photos.zeb" "$W/here/Photos.zeb"
DLL=$(tz_winpath "$INST/TolZebShellExt.dll")
TZ_OUT=$(timeout -k 5 "$TZ_DRIVE_SECONDS" "$E2E_WINE" "$TZSHELL" invoke "$DLL" 2 "$(tz_winpath "$W/here/Photos.zeb")" \
  </dev/null 2>>"$TZ_LOG" | tr -d '\r') || tz_fail "tzshell could not click Extract Here on the installed extension"
echo "$TZ_OUT" >>"$TZ_LOG"
[ "$(tz_get hresult)" = 0x00000000 ] || tz_fail "the installed extension answered $(tz_get hresult)"
e2e_deadline end 60000
until [ -n "$(find "$W/here" -name b.txt 2>/dev/null)" ]; do
  e2e_before "$end" || tz_fail "the installed window did not extract the job the extension handed over"
  e2e_pause 0.1
done
[ -z "$(find "$TZ_DATA_DIR/shelljobs" -name '*.tzjob' 2>/dev/null)" ] || tz_fail "a job file was left in the job folder"
tz_expect_panel_ended "the extract task has ended"
tz_shot extracted-from-explorer
tz_expect_no_box "after the hand-off"
e2e_log "ok: the installed extension hands its job to the installed window"
tz_close
