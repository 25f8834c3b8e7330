# File association: "--register" writes the current user's .zeb keys and "--unregister" removes
# exactly what registering made, leaving whatever stood before, even under this program's names.
# Under Wine there is no parent console, so each run reports in a box, read and dismissed.
tz_seed_settings language=en-US

# Runs the program with one switch and expects its result box with this text, then its exit.
run_switch() {
  tz_wait_desktop
  ( cd "$SCENARIO_WORK" && exec timeout -k 5 "$TZ_PROGRAM_SECONDS" "$E2E_WINE" "$TOLZEB_EXE" "$1" ) \
    </dev/null >>"$SCENARIO_WORK/program.log" 2>&1 &
  local pid=$!
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $pid"
  # The box is the program's first sight on the screen: it is given a start's time, not a step's.
  tz_expect_box "$2" "$TZ_START_MS"
  tz_expect_exit "$1 after its box" "$pid" "$(tz_get pid)" 60000
}

query() { timeout -k 5 60 "$E2E_WINE" reg query "$1" /ve </dev/null 2>>"$TZ_LOG"; }

# The current user's classes as regedit exports them.
export_classes() {
  rm -f "$1"
  timeout -k 5 60 "$E2E_WINE" regedit /E "$(tz_winpath "$1")" 'HKEY_CURRENT_USER\Software\Classes' </dev/null \
    >>"$TZ_LOG" 2>&1 || tz_fail "regedit could not export the classes"
  [ -s "$1" ] || tz_fail "regedit wrote no export"
}

# $1 and $2 are the same export; otherwise their difference goes to the log.
expect_same_export() {
  cmp -s "$1" "$2" && return 0
  diff <(iconv -f UTF-16 -t UTF-8 "$1") <(iconv -f UTF-16 -t UTF-8 "$2") >>"$TZ_LOG" 2>&1 || true
  tz_fail "$3: the classes after --unregister differ from those before --register (see $TZ_LOG)"
}

# Windows always has the key; a fresh Wine prefix makes it only once something is written there.
timeout -k 5 60 "$E2E_WINE" reg add 'HKCU\Software\Classes' /f </dev/null >>"$TZ_LOG" 2>&1 ||
  tz_fail "could not make the current user's classes key"
export_classes "$SCENARIO_WORK/before.reg"
run_switch --register 'TOLZEB is now registered for .zeb files, and the "Add to TOLZEB archive" entry has been added for the current user. On Windows 11 it appears under "Show more options".'
query 'HKCU\Software\Classes\.zeb' | grep -q 'TOLZEB\.Archive\.1' || tz_fail ".zeb does not name TOLZEB.Archive.1"
query 'HKCU\Software\Classes\TOLZEB.Archive.1\shell\open\command' | grep -q 'TolZeb.exe" "%1"' ||
  tz_fail "the open command is not the quoted program and \"%1\""
query 'HKCU\Software\Classes\Directory\shell\TOLZEB.compress' | grep -q 'Add to TOLZEB archive' ||
  tz_fail "the folder verb is missing"
e2e_log "ok: registered"

run_switch --unregister "TOLZEB's file association and context menu entries have been removed for the current user."
query 'HKCU\Software\Classes\.zeb' >/dev/null && tz_fail ".zeb is still there after --unregister"
query 'HKCU\Software\Classes\TOLZEB.Archive.1' >/dev/null && tz_fail "the ProgID is still there after --unregister"
export_classes "$SCENARIO_WORK/after.reg"
expect_same_export "$SCENARIO_WORK/before.reg" "$SCENARIO_WORK/after.reg" "nothing planted"
e2e_log "ok: unregistered, the classes as they were"

# Another program's "Open with" entry under .zeb outlives registering and removing, and the shell
# keys registration created go with the rest.
timeout -k 5 60 "$E2E_WINE" reg add 'HKCU\Software\Classes\.zeb\OpenWithProgids' /v Other.Document /t REG_NONE /f \
  </dev/null >>"$TZ_LOG" 2>&1 || tz_fail "could not write the other program's entry"
run_switch --register 'TOLZEB is now registered for .zeb files, and the "Add to TOLZEB archive" entry has been added for the current user. On Windows 11 it appears under "Show more options".'
run_switch --unregister "TOLZEB's file association and context menu entries have been removed for the current user."
timeout -k 5 60 "$E2E_WINE" reg query 'HKCU\Software\Classes\.zeb\OpenWithProgids' /v Other.Document </dev/null \
  >>"$TZ_LOG" 2>&1 || tz_fail "the other program's OpenWithProgids entry was removed"
query 'HKCU\Software\Classes\.zeb' | grep -q 'TOLZEB' && tz_fail ".zeb still names TOLZEB after --unregister"
query 'HKCU\Software\Classes\*\shell' >/dev/null && tz_fail "the empty *\\shell key was left behind"
e2e_log "ok: another program's entry under .zeb survives, the emptied shell keys go"

# Another program keeps .zeb (its default, a content type that happens to be ours, a perceived
# type and an "Open with" entry), a verb on folders, and empty keys on every file: registering,
# once or twice, and removing leaves all of it exactly as it was.
cat >"$SCENARIO_WORK/planted.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Classes\.zeb]
@="OtherZip.Archive"
"Content Type"="application/x-tolzeb-archive"
"PerceivedType"="compressed"

[HKEY_CURRENT_USER\Software\Classes\.zeb\OpenWithProgids]
"OtherZip.Archive"=hex(0):

[HKEY_CURRENT_USER\Software\Classes\*]

[HKEY_CURRENT_USER\Software\Classes\*\shell]

[HKEY_CURRENT_USER\Software\Classes\Directory\shell\OtherZip.pack]
@="Pack with OtherZip"

[HKEY_CURRENT_USER\Software\Classes\Directory\shell\OtherZip.pack\command]
@="\"C:\\OtherZip\\oz.exe\" pack \"%1\""
REG
timeout -k 5 60 "$E2E_WINE" regedit /S "$(tz_winpath "$SCENARIO_WORK/planted.reg")" </dev/null >>"$TZ_LOG" 2>&1 ||
  tz_fail "could not plant the other program's entries"
export_classes "$SCENARIO_WORK/before.reg"
for registrations in 1 2; do
  for _ in $(seq 1 "$registrations"); do
    run_switch --register 'TOLZEB is now registered for .zeb files, and the "Add to TOLZEB archive" entry has been added for the current user. On Windows 11 it appears under "Show more options".'
  done
  query 'HKCU\Software\Classes\.zeb' | grep -q 'OtherZip\.Archive' || tz_fail "registration took the other program's .zeb"
  timeout -k 5 60 "$E2E_WINE" reg query 'HKCU\Software\Classes\.zeb\OpenWithProgids' /v TOLZEB.Archive.1 </dev/null \
    >>"$TZ_LOG" 2>&1 || tz_fail "TOLZEB is not offered in .zeb's \"Open with\" list"
  run_switch --unregister "TOLZEB's file association and context menu entries have been removed for the current user."
  export_classes "$SCENARIO_WORK/after.reg"
  expect_same_export "$SCENARIO_WORK/before.reg" "$SCENARIO_WORK/after.reg" "registered $registrations time(s)"
  e2e_log "ok: another program's entries, registered $registrations time(s) and removed: the classes as they were"
done

# Left by an earlier install or another tool, or written by hand, and named as this program's own:
# its ProgID in the "Open with" list of .zeb (a value of no type); a .zeb naming its ProgID with a
# content type; and those values with empty shell keys and a record of what registration created
# that no registration wrote (a change under way naming .zeb, then every item), with none of this
# program's own keys there to vouch for it. None of it is this program's to remove: "--unregister"
# alone leaves each as it is, and so does registering, once or twice, and removing again.
by_hand='[HKEY_CURRENT_USER\Software\Classes\.zeb]
@="TOLZEB.Archive.1"
"Content Type"="application/x-tolzeb-archive"'
by_hand_with_record='[HKEY_CURRENT_USER\Software\Classes\.zeb]
@="TOLZEB.Archive.1"
"Content Type"="application/x-tolzeb-archive"

[HKEY_CURRENT_USER\Software\Classes\.zeb\OpenWithProgids]
"TOLZEB.Archive.1"=hex(0):

[HKEY_CURRENT_USER\Software\Classes\*\shell]

[HKEY_CURRENT_USER\Software\Classes\Directory\shell]

[HKEY_CURRENT_USER\Software\TOLZEB\FileAssociation]
"Created"=dword:'
planted_states=(
  '[HKEY_CURRENT_USER\Software\Classes\.zeb\OpenWithProgids]
"TOLZEB.Archive.1"=hex(0):'
  "$by_hand"
  "${by_hand_with_record}80000001"
  "${by_hand_with_record}800001ff"
)
for index in "${!planted_states[@]}"; do
  printf 'REGEDIT4\n\n[-HKEY_CURRENT_USER\\Software\\Classes\\.zeb]\n[-HKEY_CURRENT_USER\\Software\\Classes\\*]\n[-HKEY_CURRENT_USER\\Software\\Classes\\Directory\\shell]\n[-HKEY_CURRENT_USER\\Software\\TOLZEB]\n\n%s\n' \
    "${planted_states[$index]}" >"$SCENARIO_WORK/planted$index.reg"
  timeout -k 5 60 "$E2E_WINE" regedit /S "$(tz_winpath "$SCENARIO_WORK/planted$index.reg")" </dev/null >>"$TZ_LOG" 2>&1 ||
    tz_fail "could not plant state $index"
  export_classes "$SCENARIO_WORK/before.reg"
  run_switch --unregister "TOLZEB's file association and context menu entries have been removed for the current user."
  export_classes "$SCENARIO_WORK/after.reg"
  expect_same_export "$SCENARIO_WORK/before.reg" "$SCENARIO_WORK/after.reg" "planted state $index, removed unregistered"
  # Planted again, record and all, for the registrations.
  timeout -k 5 60 "$E2E_WINE" regedit /S "$(tz_winpath "$SCENARIO_WORK/planted$index.reg")" </dev/null >>"$TZ_LOG" 2>&1 ||
    tz_fail "could not plant state $index again"
  for registrations in 1 2; do
    for _ in $(seq 1 "$registrations"); do
      run_switch --register 'TOLZEB is now registered for .zeb files, and the "Add to TOLZEB archive" entry has been added for the current user. On Windows 11 it appears under "Show more options".'
    done
    run_switch --unregister "TOLZEB's file association and context menu entries have been removed for the current user."
    export_classes "$SCENARIO_WORK/after.reg"
    expect_same_export "$SCENARIO_WORK/before.reg" "$SCENARIO_WORK/after.reg" \
      "planted state $index, registered $registrations time(s)"
  done
  e2e_log "ok: planted state $index kept through removal alone and after registering"
done
