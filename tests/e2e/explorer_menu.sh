# shellcheck shell=bash
# The Explorer menu as Explorer drives it, sourced after harness.sh: tzshell loads a copy of the
# extension library from a folder with a space in its name, beside tzstub standing in for TolZeb
# (it records each command line it is started with), and clicks the library's commands on files.
# Sources shell_jobs.sh for the job folder.
BIN=$(dirname "$TZDRIVE")
TZSHELL="$BIN/tzshell.exe"
BUILT_DLL="$BIN/../../shellext/TolZebShellExt.dll"
[ -f "$TZSHELL" ] && [ -f "$BIN/tzstub.exe" ] || tz_fail "no tzshell.exe or tzstub.exe (build those targets)"
[ -f "$BUILT_DLL" ] || tz_fail "no $BUILT_DLL (build the TolZebShellExt target)"

# A folder with a space, so the start has to quote the program's path.
EXT="$SCENARIO_WORK/Program Files/TOLZEB"
mkdir -p "$EXT"
cp "$BUILT_DLL" "$EXT/TolZebShellExt.dll"
cp "$BIN/tzstub.exe" "$EXT/TolZeb.exe"
DLL=$(tz_winpath "$EXT/TolZebShellExt.dll")
STARTED="$EXT/started.txt"
: >"$STARTED"
source "$E2E_SOURCE_DIR/shell_jobs.sh"

# tzshell with the given arguments (Unix paths after the first two are given as Windows paths);
# its key=value lines land in TZ_OUT.
shell_menu() {
  local verb=$1 rc=0 args=()
  shift
  args=("$verb" "$DLL")
  if [ "$verb" = invoke ]; then args+=("$1"); shift; fi
  local p
  for p in "$@"; do args+=("$(tz_winpath "$p")"); done
  TZ_OUT=$(timeout -k 5 "$TZ_DRIVE_SECONDS" "$E2E_WINE" "$TZSHELL" "${args[@]}" </dev/null 2>>"$TZ_LOG" | tr -d '\r') ||
    rc=$?
  { echo "\$ tzshell ${args[*]}"; echo "$TZ_OUT"; echo "(exit $rc)"; } >>"$TZ_LOG"
  return $rc
}

starts() { grep -cx start "$STARTED" || true; }
job_files() { find "$JOBS" -maxdepth 1 -name '*.tzjob' 2>/dev/null | wc -l; }

# Clicks command $1 on the items; the library must answer $2 (an HRESULT such as 0x00000000). A
# run of tzshell that ended before it invoked the command handed nothing over, like a click Explorer
# lost: it is tried again, up to three times.
click() {
  local id=$1 expected=$2 tries=1
  shift 2
  until shell_menu invoke "$id" "$@"; do
    if [ -n "$(tz_get invoking)" ] || (( tries == 3 )); then
      tz_fail "tzshell could not click command $id: $(tz_get error)"
    fi
    e2e_log "tzshell ended before it invoked command $id (error: $(tz_get error)); again"
    tries=$(( tries + 1 ))
  done
  [ "$(tz_get hresult)" = "$expected" ] || tz_fail "command $id answered $(tz_get hresult), expected $expected"
}

# Polls up to 60 s until a file named $2 lies somewhere below folder $1.
wait_found() {
  local end; e2e_deadline end 60000
  until [ -n "$(find "$1" -name "$2" 2>/dev/null)" ]; do
    e2e_before "$end" || tz_fail "no $2 below $1 within 60 s"
    e2e_pause 0.1
  done
}

# The program beside the library was started exactly $2 times by now (0 while TolZeb runs: its
# window took every click), and the job folder empties: the window takes each job file when its
# loop runs the job. $1 says what was handed over.
handed_over() {
  [ "$(starts)" = "$2" ] || tz_fail "$1: the window did not take the job, so the library started the program"
  local end; e2e_deadline end "$TZ_EXPECT_MS"
  until [ "$(job_files)" = 0 ]; do
    e2e_before "$end" || tz_fail "$1: a job file was left in the job folder"
    e2e_pause 0.1
  done
  e2e_log "ok: $1"
}

# Makes a zip at $1 holding one file named $2.
make_zip() {
  mkdir -p "$(dirname "$1")"
  "$E2E_PYTHON" -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z: z.writestr(sys.argv[2], "from a zip\n")' "$1" "$2"
}
