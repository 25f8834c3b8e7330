# shellcheck shell=bash
# Library of the end-to-end scenarios: the window program under Wine on an Xvfb of our own, driven
# by tzdrive.exe, checked by palette colours at fixed frame geometry and by message-box texts.
# Sourced by run-e2e.sh (the run: display, template prefix) and by each scenario's process (its
# prefix, the program, the driver calls, the checks). Every wait polls against a deadline; every
# process is ended by the id we kept when we started it.
#
# Input, for scenario writers: click, type and press keys only through tz_click,
# tz_click_repeatable, tz_move, tz_key and tz_type (or tz_drive press/release/drag/wheel). The
# driver sends input only to an idle window (it answers a sent message and has no paint pending,
# so a click lands on what the screen shows) and a press only to the active window; every click
# returns once the window has taken its press and its release (it held the pointer's capture and
# gave it back), so what the click does has begun. A press the window does not take fails the
# scenario with the state it met. tz_click_repeatable is for clicks that may come twice without
# harm (a rail entry, a row, a choice already chosen, a field to type into): a press not taken is
# sent again within the deadline and said so in the log. A toggle, a start, hold or cancel button
# uses tz_click. Neither waits for the click's effect: follow it with a tz_expect of what it shows.
# Keys are confirmed by nothing the driver can see: wait for what they change (tz_key_scroll,
# tz_expect) before a click that depends on it.

E2E_WINE=/usr/lib/wine/wine64
E2E_WINESERVER=/usr/lib/wine/wineserver
E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system's interpreter when there is one: a version manager's shim costs half a second a call.
E2E_PYTHON=$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || command -v python3)

TZ_MAIN_CLASS=${TZ_MAIN_CLASS:-TolZebMainWindow}
TZ_DRIVE_SECONDS=${TZ_DRIVE_SECONDS:-60}       # any one driver call
TZ_PROGRAM_SECONDS=${TZ_PROGRAM_SECONDS:-240}  # one run of the program, start to exit
TZ_START_MS=${TZ_START_MS:-60000}              # until the main window is visible (19 s seen on a loaded machine)
TZ_EXPECT_MS=${TZ_EXPECT_MS:-30000}            # until the screen shows what a check wants
TZ_CLOSE_MS=${TZ_CLOSE_MS:-15000}              # from WM_CLOSE to the end of the process
TZ_TOLERANCE=${TZ_TOLERANCE:-3}                # per channel, for the rasteriser's rounding

# The palette the checks name.
declare -A TZ_COLOURS=(
  [brandRed]="200 0 24" [brandTint]="255 231 235" [white]="255 255 255"
  [windowBackground]="249 250 252" [railBackground]="244 245 247" [closeHover]="232 17 35"
  [captionHover]="226 11 34" [textPrimary]="24 25 31" [scrollThumb]="199 201 204"
  [backgroundUnderScrim]="187 187 191"
)

# The shell's own clock, in ms. Polls read it without starting a process (a `$(...)` forks one,
# which on some virtual machines costs more than what the poll waits for): e2e_clock sets E2E_NOW,
# e2e_deadline NAME MS sets NAME to MS from now, e2e_before END is true until then.
e2e_clock() { local microseconds=${EPOCHREALTIME/[.,]/}; E2E_NOW=$(( microseconds / 1000 )); }
e2e_deadline() { e2e_clock; printf -v "$1" '%d' $(( E2E_NOW + $2 )); }
e2e_before() { e2e_clock; [ "$E2E_NOW" -lt "$1" ]; }
e2e_now_ms() { e2e_clock; echo "$E2E_NOW"; }

# Progress lines carry the seconds since the scenario (or the run) began.
e2e_log() {
  e2e_clock
  local ms=$(( E2E_NOW - ${E2E_BEGIN_MS:=$E2E_NOW} ))
  printf '[e2e%s %d.%01ds] %s\n' "${SCENARIO:+ $SCENARIO}" $(( ms / 1000 )) $(( ms % 1000 / 100 )) "$*"
}

# A process we started and have not waited for yet: alive and not a zombie.
e2e_running() {
  local stat
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  # The state follows the command name, which is in parentheses and may hold spaces.
  stat=${stat##*) }
  [ -n "$stat" ] && [ "${stat%% *}" != Z ]
}

# Pauses $1 seconds without starting a process: a read with a timeout on a pipe nobody writes.
# Polls pause often, and a `sleep` each time cost more than the poll.
e2e_pause() {
  if [ -z "${E2E_PAUSE_FD:-}" ]; then
    local pipe
    pipe=$(mktemp -u "${TMPDIR:-/tmp}/e2e-pause.XXXXXX")
    mkfifo "$pipe" && exec {E2E_PAUSE_FD}<>"$pipe"
    rm -f "$pipe"
  fi
  read -r -t "$1" -u "$E2E_PAUSE_FD" _ || true
}

# Waits up to $2 ms for process $1 to end; true when it did.
e2e_wait_gone() {
  local end; e2e_deadline end $2
  while e2e_running "$1"; do
    e2e_before "$end" || return 1
    e2e_pause 0.05
  done
}

# Ends process $1 (one we started): TERM, then KILL when it has not gone within a few seconds.
e2e_end_process() {
  e2e_running "$1" || return 0
  kill -TERM "$1" 2>/dev/null || true
  e2e_wait_gone "$1" 5000 || kill -KILL "$1" 2>/dev/null || true
  e2e_wait_gone "$1" 5000 || true
}

# ---------------------------------------------------------------- the run

# The display of the run: Xvfb on a free number, waited for by its socket.
e2e_start_display() {
  local number end
  for _ in 1 2 3 4 5; do
    number=$(( 100 + RANDOM % 400 ))
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    # Backing store: what a window draws while a closing dialog still covers it is kept for when
    # the dialog's X window goes, which Wine does not always repaint.
    Xvfb ":$number" -screen 0 1600x1000x24 +bs -nolisten tcp >"${E2E_XVFB_LOG:-$E2E_WORK/xvfb.log}" 2>&1 &
    E2E_XVFB_PID=$!
    e2e_deadline end 10000
    while e2e_running "$E2E_XVFB_PID" && [ ! -S "/tmp/.X11-unix/X$number" ]; do
      e2e_before "$end" || break
      e2e_pause 0.05
    done
    if e2e_running "$E2E_XVFB_PID" && [ -S "/tmp/.X11-unix/X$number" ]; then
      export DISPLAY=":$number"
      return 0
    fi
    e2e_end_process "$E2E_XVFB_PID"  # lost a race for the number, or never came up
  done
  echo "e2e: no Xvfb came up (see ${E2E_XVFB_LOG:-$E2E_WORK/xvfb.log})" >&2
  return 1
}

# The fonts of the scripts Liberation Sans lacks.
E2E_SCRIPT_FONTS=(
  /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
  /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
  /usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansThai-Bold.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf
  /usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf
)

# The Wine settings every prefix starts from, written into the template.
e2e_template_registry() {
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  # DirectWrite under Wine: the UI font families map to an installed one.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  printf '"Segoe UI"="Liberation Sans"\r\n"Segoe UI Variable Display"="Liberation Sans"\r\n'
  printf '"Segoe UI Semibold"="Liberation Sans"\r\n\r\n'
  # Chinese, Japanese, Korean, Thai and Devanagari come from the Noto fonts (fonts-noto-cjk,
  # fonts-noto-core), registered as the system's fonts so DirectWrite's fallback finds them;
  # without them every such screenshot is boxes.
  printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
  local font
  for font in "${E2E_SCRIPT_FONTS[@]}"; do
    [ -f "$font" ] || continue
    printf '"%s (TrueType)"="Z:%s"\r\n' "$(basename "${font%.*}")" "${font//\//\\\\}"
  done
  printf '\r\n'
  # Xvfb runs no window manager. Undecorated, a window's whole rectangle is its own (the program's
  # caption band gets the clicks, its pixels are the program's); unmanaged, Wine itself moves and
  # sizes the X window, so maximising and restoring work with nobody to ask.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Decorated"="N"\r\n"Managed"="N"\r\n\r\n'
  # Direct3D (under Direct2D) without its command-stream thread, which spins while it waits and
  # takes a busy machine's processor from the program it serves.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Direct3D]\r\n"csmt"=dword:00000000\r\n\r\n'
  # A crash ends the program at once rather than in the automatic debugger, which would hold the
  # scenario until its deadline.
  printf '[-HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug]\r\n'
}

# One template prefix per run, copied for every scenario (wineboot is the slow part).
e2e_make_template() {
  E2E_TEMPLATE="$E2E_WORK/template"
  mkdir -p "$E2E_TEMPLATE"
  e2e_template_registry >"$E2E_WORK/template.reg"
  (
    export WINEPREFIX="$E2E_TEMPLATE"
    timeout -k 5 180 "$E2E_WINE" wineboot -i </dev/null >"$E2E_WORK/template.log" 2>&1 || exit 1
    timeout -k 5 60 "$E2E_WINE" regedit /S "Z:${E2E_WORK//\//\\}\\template.reg" </dev/null >>"$E2E_WORK/template.log" 2>&1 ||
      exit 1
    timeout -k 5 60 "$E2E_WINESERVER" -w
  ) || { echo "e2e: making the template prefix failed (see $E2E_WORK/template.log)" >&2; return 1; }
  [ -f "$E2E_TEMPLATE/user.reg" ] && grep -q '"Decorated"="N"' "$E2E_TEMPLATE/user.reg" ||
    { echo "e2e: the template prefix lacks its registry settings" >&2; return 1; }
}

# A scenario's prefix from the template. The system's libraries (nine tenths of the template's
# bytes) are linked, not copied: Wine only reads them, and a file a scenario replaced would get a
# name of its own, never change the template's. Everything else (the registry, the users' folders)
# is a copy of the scenario's own.
e2e_copy_template() {
  local into=$1 shared
  mkdir -p "$into" || return 1
  ( cd "$E2E_TEMPLATE" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$into/" \; ) || return 1
  mkdir -p "$into/drive_c" || return 1
  ( cd "$E2E_TEMPLATE/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$into/drive_c/" \; ) ||
    return 1
  mkdir -p "$into/drive_c/windows" || return 1
  for shared in "$E2E_TEMPLATE/drive_c/windows"/*; do
    case ${shared##*/} in
      system32 | syswow64 | winsxs) cp -al "$shared" "$into/drive_c/windows/" || return 1 ;;
      *) cp -a "$shared" "$into/drive_c/windows/" || return 1 ;;
    esac
  done
}

# ---------------------------------------------------------------- one scenario

tz_fail() {
  echo "FAIL [$SCENARIO] $*" >&2
  [ -n "${TZ_LAST_SHOT:-}" ] && echo "  last screenshot: $TZ_LAST_SHOT" >&2
  exit 1
}

# A failure with the screen as it stood, taken at once (a failed input may have left nothing to
# settle).
tz_fail_shot() {
  TZ_SHOT_COUNT=$(( TZ_SHOT_COUNT + 1 ))
  local shot; shot="$SHOT_DIR/$(printf '%02d' "$TZ_SHOT_COUNT")-failed.png"
  tz_screen png "$TZ_LEFT" "$TZ_TOP" "$TZ_WIDTH_PX" "$TZ_HEIGHT_PX" "$shot" && TZ_LAST_SHOT=$shot
  tz_fail "$@"
}

# Everything this scenario started: the prefix's Windows processes through its wineserver first
# (quick and clean), then whatever we started is still running, by the ids we kept.
scenario_cleanup() {
  local pid
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout -k 5 20 "$E2E_WINESERVER" -k 2>/dev/null || true
  fi
  for pid in ${TZ_STARTED_PIDS:-}; do e2e_end_process "$pid"; done
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout -k 5 20 "$E2E_WINESERVER" -w 2>/dev/null || true
    [ "${E2E_KEEP_PREFIX:-0}" = 1 ] || rm -rf "$WINEPREFIX"
  fi
}

# A fresh prefix from the template, the program's data folder, and the Wine services started
# away from any pipe (a driver call captured by $(...) would otherwise wait for them to exit).
scenario_begin() {
  SCENARIO=$1
  e2e_clock
  E2E_BEGIN_MS=$E2E_NOW
  SCENARIO_WORK="$E2E_WORK/$SCENARIO"
  SHOT_DIR="$E2E_SHOTS/$SCENARIO"
  rm -rf "$SCENARIO_WORK" "$SHOT_DIR"
  mkdir -p "$SCENARIO_WORK" "$SHOT_DIR"
  TZ_STARTED_PIDS=""
  TZ_SHOT_COUNT=0
  TZ_LOG="$SCENARIO_WORK/log.txt"
  trap scenario_cleanup EXIT
  trap 'exit 143' TERM INT
  export WINEPREFIX="$SCENARIO_WORK/prefix"
  e2e_copy_template "$WINEPREFIX" || tz_fail "copying the template prefix"
  local user
  user=$(id -un)
  TZ_DATA_DIR="$WINEPREFIX/drive_c/users/$user/AppData/Local/TOLZEB"
  mkdir -p "$TZ_DATA_DIR"
  timeout -k 5 20 "$E2E_WINESERVER" -p || tz_fail "starting the wineserver"
  # Wine's own words, for a start that fails (once seen in a run beside stress-ng, with nothing to
  # tell why).
  local services_log="$SCENARIO_WORK/wine-services.log" status=0
  timeout -k 5 60 "$E2E_WINE" cmd /c exit 0 </dev/null >"$services_log" 2>&1 || status=$?
  [ "$status" = 0 ] ||
    tz_fail "starting the Wine services: status $status; its last lines:"$'\n'"$(tail -n 15 "$services_log")"
  tz_start_driver
  e2e_log "prefix ready"
}

# settings.txt with the given key=value lines (the settings writer's keys).
tz_seed_settings() {
  { echo "TOLZEB-SETTINGS-1"; printf '%s\n' "$@"; } >"$TZ_DATA_DIR/settings.txt"
}

# history.txt, newest first; each entry "WINDOWS PATH|archive bytes|input bytes|milliseconds".
tz_seed_history() {
  local entry path archive input ms
  local filetime=$(( ($(date +%s) + 11644473600) * 10000000 ))
  {
    echo "TOLZEB-HISTORY-1"
    for entry in "$@"; do
      IFS='|' read -r path archive input ms <<<"$entry"
      printf '%s\t%s\t%s\t%s\t%s\n' "$filetime" "$archive" "$input" "$ms" "$path"
      filetime=$(( filetime - 36000000000 ))  # an hour apart
    done
  } >"$TZ_DATA_DIR/history.txt"
}

# A Unix path as the programs under Wine name it.
tz_winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# Runs the driver; its key=value lines land in TZ_OUT. The exit code is the driver's.
# One driver call through the scenario's driver process (see tz_start_driver): the arguments go
# as one tab-separated line, the answer is every line up to "end=<exit code>".
tz_drive() {
  local rc=0 begin line out="" deadline remaining
  e2e_clock
  begin=$E2E_NOW
  deadline=$(( begin + TZ_DRIVE_SECONDS * 1000 ))
  local IFS=$'\t'
  printf '%s\n' "$*" >&"$TZ_DRIVE_IN" || tz_fail "the driver process is gone (see $TZ_LOG)"
  IFS=$' \t\n'
  rc=""
  while :; do
    e2e_clock
    remaining=$(( (deadline - E2E_NOW) / 1000 + 1 ))
    if ! IFS= read -r -t "$remaining" -u "$TZ_DRIVE_OUT" line; then
      e2e_clock
      { echo "\$ tzdrive $*"; echo "$out"; echo "(no answer after $(( E2E_NOW - begin )) ms)"; } >>"$TZ_LOG"
      tz_fail "the driver did not answer \"$*\" within $TZ_DRIVE_SECONDS s"
    fi
    case $line in
      end=*) rc=${line#end=}; break ;;
      *) out+="${out:+$'\n'}$line" ;;
    esac
  done
  TZ_OUT=$out
  e2e_clock
  { echo "\$ tzdrive $*"; echo "$TZ_OUT"; echo "(exit $rc after $(( E2E_NOW - begin )) ms)"; } >>"$TZ_LOG"
  return "$rc"
}

# A driver call in a process of its own, for calls that wait in the background.
tz_drive_once() {
  local rc=0 begin
  begin=$(e2e_now_ms)
  TZ_OUT=$(timeout -k 5 "$TZ_DRIVE_SECONDS" "$E2E_WINE" "$TZDRIVE" "$@" </dev/null 2>>"$TZ_LOG") || rc=$?
  { echo "\$ tzdrive $*"; echo "$TZ_OUT"; echo "(exit $rc after $(( $(e2e_now_ms) - begin )) ms)"; } >>"$TZ_LOG"
  return $rc
}

# The scenario's driver process, fed through two pipes; it ends with the scenario's wineserver.
tz_start_driver() {
  local in="$SCENARIO_WORK/drive.in" out="$SCENARIO_WORK/drive.out"
  rm -f "$in" "$out"
  mkfifo "$in" "$out" || tz_fail "making the driver's pipes"
  "$E2E_WINE" "$TZDRIVE" serve <"$in" >"$out" 2>>"$TZ_LOG" &
  TZ_DRIVER_PID=$!
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $TZ_DRIVER_PID"
  exec {TZ_DRIVE_IN}>"$in" {TZ_DRIVE_OUT}<"$out"
}

# Wine starts its desktop process with a prefix's first window and waits a bounded time for it; on a
# loaded machine the waiting process can give up and then make no window at all ("The explorer
# process failed to start"). Before the program's first start the driver makes a window, and a driver
# that could not is replaced by a new one until one can, so the program never meets a desktop half
# started. Not earlier: the desktop takes settings a scenario writes first (its DPI) when it starts.
tz_wait_desktop() {
  [ -z "${TZ_DESKTOP_UP:-}" ] || return 0
  local end
  e2e_deadline end $(( TZ_DRIVE_SECONDS * 1000 ))
  until tz_drive desktop; do
    e2e_before "$end" || tz_fail "Wine's desktop did not come up within $TZ_DRIVE_SECONDS s: $(tz_get error)"
    e2e_log "Wine's desktop was not ready ($(tz_get error)); starting the driver again"
    exec {TZ_DRIVE_IN}>&- {TZ_DRIVE_OUT}<&-
    e2e_end_process "$TZ_DRIVER_PID"
    tz_start_driver
  done
  TZ_DESKTOP_UP=1
}

# The value of KEY in the last driver output (or in $2).
tz_get() {
  local line
  while IFS= read -r line; do
    [[ $line == "$1="* ]] && { echo "${line#"$1="}"; return 0; }
  done <<<"${2:-$TZ_OUT}"
  return 0
}

# Starts the program with the given arguments and waits for its main window; a message box of the
# program instead fails the scenario with the box's text.
tz_start() {
  local image
  image=$(basename "$TOLZEB_EXE")
  tz_wait_desktop
  ( cd "$SCENARIO_WORK" && exec timeout -k 5 "$TZ_PROGRAM_SECONDS" "$E2E_WINE" "$TOLZEB_EXE" "$@" ) \
    </dev/null >>"$SCENARIO_WORK/program.log" 2>&1 &
  TZ_PID=$!
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $TZ_PID"
  e2e_log "started $image $* (pid $TZ_PID)"
  if ! tz_drive wait-window "$TZ_MAIN_CLASS" "$TZ_START_MS" --or-box "$image"; then
    if [ -n "$(tz_get text)" ]; then
      tz_fail "the program showed a box instead of its window: caption \"$(tz_get caption)\", text \"$(tz_get text)\""
    fi
    if ! e2e_running "$TZ_PID"; then
      local status=0
      wait "$TZ_PID" || status=$?
      tz_fail "the program ended with status $status before its window appeared; its log ends:" \
        "$(tail -n 5 "$SCENARIO_WORK/program.log")"
    fi
    tz_fail "no visible $TZ_MAIN_CLASS window within $TZ_START_MS ms: $(tz_get error)"
  fi
  tz_take_geometry
  TZ_WIN_PID=$(tz_get pid "$TZ_WINDOW_INFO")
  # The pointer stays where the last scenario left it, maybe over a control of the new window;
  # parked on the toolbar band left of the search icon, it hovers nothing.
  tz_move 100 60
}

# Client rectangle (screen pixels), DPI and the client size in DIPs from the last wait-window.
tz_take_geometry() {
  TZ_WINDOW_INFO=$TZ_OUT
  TZ_LEFT=$(tz_get client_left)
  TZ_TOP=$(tz_get client_top)
  TZ_WIDTH_PX=$(tz_get client_width)
  TZ_HEIGHT_PX=$(tz_get client_height)
  TZ_DPI=$(tz_get dpi)
  TZ_W=$(( TZ_WIDTH_PX * 96 / TZ_DPI ))
  TZ_H=$(( TZ_HEIGHT_PX * 96 / TZ_DPI ))
}

# Waits until the main window is shown in state $1 (normal, iconic or zoomed) with a client area
# for which the arithmetic test $2 on TZ_WIDTH_PX and TZ_HEIGHT_PX holds, and takes its geometry.
# Under Wine a window reports its new state a moment before it has its new size.
tz_wait_window() {
  local end; e2e_deadline end "$TZ_EXPECT_MS"
  while :; do
    if tz_drive wait-window "$TZ_MAIN_CLASS" "$TZ_EXPECT_MS" --state "$1"; then
      tz_take_geometry
      (( $2 )) && return 0
    fi
    e2e_before "$end" ||
      tz_fail "the window is not $1 with $2 (client ${TZ_WIDTH_PX}x${TZ_HEIGHT_PX}): $(tz_get error)"
    e2e_pause 0.05
  done
}

# Shrinks the window to its smallest size by dragging its lower right corner past its least size.
tz_shrink_to_smallest() {
  tz_drive drag "$TZ_MAIN_CLASS" $(( TZ_W + 2 )) $(( TZ_H + 2 )) 300 200 || tz_fail "drag: $(tz_get error)"
  tz_wait_window normal "TZ_WIDTH_PX * 96 / TZ_DPI < 960"
}

# tz_click X Y and tz_click_repeatable X Y: a click at client DIPs X,Y (see the top of this file).
tz_click() { tz_drive click "$TZ_MAIN_CLASS" "$1" "$2" || tz_fail_shot "click at $1,$2: $(tz_get error)"; }
tz_click_repeatable() {
  tz_drive click "$TZ_MAIN_CLASS" "$1" "$2" --repeatable || tz_fail_shot "click at $1,$2: $(tz_get error)"
  local presses
  presses=$(tz_get presses)
  [ "${presses:-1}" = 1 ] ||
    e2e_log "the click at $1,$2 took $presses presses; not taken: $(tz_get not_taken)"
}
tz_move() { tz_drive move "$TZ_MAIN_CLASS" "$@" || tz_fail "move to $*: $(tz_get error)"; }
tz_key() { tz_drive key "$@" --to "$TZ_MAIN_CLASS" || tz_fail "key $*: $(tz_get error)"; }
tz_type() { tz_drive type "$1" --to "$TZ_MAIN_CLASS" || tz_fail "typing \"$1\": $(tz_get error)"; }

# No message box of the program is up now.
tz_expect_no_box() {
  if tz_drive msgbox "$(basename "$TOLZEB_EXE")" 0; then
    tz_fail "$1: an unexpected box: caption \"$(tz_get caption)\", text \"$(tz_get text)\""
  fi
}

# The next box of the program within $2 ms has the text $1 exactly (line breaks written as \n);
# it is then dismissed with OK.
tz_expect_box() {
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" "${2:-$TZ_EXPECT_MS}" --press ok ||
    tz_fail "expected a box \"$1\": $(tz_get error)"
  [ "$(tz_get text)" = "$1" ] || tz_fail "box text: expected \"$1\", got \"$(tz_get text)\""
}

# The next box of the program within $3 ms has the text $2 (as tz_expect_box; with $2 empty any
# text); it is kept as SHOT_DIR/NN-$1.png, the whole box as it is on the screen, and dismissed.
tz_expect_box_shot() {
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" "${3:-$TZ_EXPECT_MS}" || tz_fail "expected a box \"$2\": $(tz_get error)"
  [ -z "$2" ] || [ "$(tz_get text)" = "$2" ] || tz_fail "box text: expected \"$2\", got \"$(tz_get text)\""
  TZ_SHOT_COUNT=$(( TZ_SHOT_COUNT + 1 ))
  TZ_LAST_SHOT="$SHOT_DIR/$(printf '%02d' "$TZ_SHOT_COUNT")-$1.png"
  tz_screen png "$(tz_get left)" "$(tz_get top)" "$(tz_get width)" "$(tz_get height)" "$TZ_LAST_SHOT" ||
    tz_fail "taking the screenshot of the box: $TZ_SCREEN"
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" "$TZ_EXPECT_MS" --press ok || tz_fail "dismissing the box: $(tz_get error)"
}

# A question of the program is up with the text $1 (line breaks written as \n) and the buttons $2
# ("Replace|Keep both|Cancel"); it stays up. tz_answer_question presses its button with id $1.
tz_expect_question() {
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" "$TZ_EXPECT_MS" || tz_fail_shot "expected a question \"$1\": $(tz_get error)"
  [ "$(tz_get text)" = "$1" ] || tz_fail "question text: expected \"$1\", got \"$(tz_get text)\""
  [ "$(tz_get buttons)" = "$2" ] || tz_fail "question buttons: expected \"$2\", got \"$(tz_get buttons)\""
  e2e_log "ok: the question is up with the buttons $2"
}
tz_answer_question() {
  tz_drive msgbox "$(basename "$TOLZEB_EXE")" "$TZ_EXPECT_MS" --press "$1" ||
    tz_fail "answering the question with button $1: $(tz_get error)"
}

# The hand-off message in the background, for a job whose boxes the program shows inside the
# sender's SendMessageTimeoutW; tz_copydata_end waits for it and leaves its output in TZ_OUT.
tz_copydata_begin() {
  local reply="$SCENARIO_WORK/copydata.out"
  rm -f "$reply"
  ( tz_drive_once copydata "$TZ_MAIN_CLASS" "$@"; echo "$TZ_OUT" >"$reply" ) &
  TZ_COPYDATA_PID=$!
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $TZ_COPYDATA_PID"
}

tz_copydata_end() {
  e2e_wait_gone "$TZ_COPYDATA_PID" $(( TZ_DRIVE_SECONDS * 1000 )) || tz_fail "the hand-off message was not answered"
  wait "$TZ_COPYDATA_PID" || true
  TZ_OUT=$(cat "$SCENARIO_WORK/copydata.out" 2>/dev/null)
  [ "$(tz_get sent)" = 1 ] || tz_fail "the hand-off message: $(tz_get error)"
}

# The screen reader of the scenario (x11_screen.py), fed through two pipes like the driver and
# started at its first use; one connection to the X server serves every capture.
tz_start_screen() {
  local in="$SCENARIO_WORK/screen.in" out="$SCENARIO_WORK/screen.out"
  mkfifo "$in" "$out" || tz_fail "making the screen reader's pipes"
  "$E2E_PYTHON" "$E2E_SOURCE_DIR/x11_screen.py" "$DISPLAY" <"$in" >"$out" 2>>"$TZ_LOG" &
  TZ_STARTED_PIDS="$TZ_STARTED_PIDS $!"
  exec {TZ_SCREEN_IN}>"$in" {TZ_SCREEN_OUT}<"$out"
}

# One request to the screen reader; its answer lines land in TZ_SCREEN. False when it failed.
tz_screen() {
  [ -n "${TZ_SCREEN_IN:-}" ] || tz_start_screen
  local line out=""
  printf '%s\n' "$*" >&"$TZ_SCREEN_IN" || tz_fail "the screen reader is gone (see $TZ_LOG)"
  while :; do
    IFS= read -r -t 60 -u "$TZ_SCREEN_OUT" line || tz_fail "the screen reader did not answer \"$*\" (see $TZ_LOG)"
    case $line in
      end=0) TZ_SCREEN=$out; return 0 ;;
      end=*) echo "screen reader: $* -> $out" >>"$TZ_LOG"; TZ_SCREEN=$out; return 1 ;;
      *) out+="${out:+$'\n'}$line" ;;
    esac
  done
}

# tz_screen_pixels LEFT TOP X Y ...: the colour now at each point (pixels from LEFT,TOP of the
# screen), one "R G B" line each, in TZ_SCREEN.
tz_screen_pixels() { tz_screen pixel "$@" || tz_fail "reading pixels: $TZ_SCREEN"; }

# The client area's digest now, in TZ_SCREEN.
tz_client_digest() {
  tz_screen digest "$TZ_LEFT" "$TZ_TOP" "$TZ_WIDTH_PX" "$TZ_HEIGHT_PX" || tz_fail "reading the screen: $TZ_SCREEN"
}

# Runs the command $2... (keys that move the page or its focus) and waits up to $1 ms until the
# picture changes (where nothing moves, at the page's end, the wait runs out), then until it has
# settled, so that what follows sees the moved page.
tz_until_moved() {
  local ms=$1 before end
  shift
  tz_client_digest
  before=$TZ_SCREEN
  "$@"
  e2e_deadline end "$ms"
  while e2e_before "$end"; do
    tz_client_digest
    [ "$TZ_SCREEN" = "$before" ] || break
    e2e_pause 0.05
  done
  tz_settle
}

# Presses a key that moves the page (page down, for one), up to 5 s for the move.
tz_key_scroll() { tz_until_moved 5000 tz_key "$@"; }

# From a page's first control, focused from the keyboard, Shift+Tab past the frame's fourteen
# controls (the three window buttons, the seven rail entries, the search field and the toolbar's
# three buttons) wraps to the page's last one, at the page's end: the walk is done once the page
# has scrolled there (up to 10 s) and settled.
tz_shift_tab_past_frame() {
  local k
  for (( k = 0; k <= 14; k++ )); do tz_key tab shift; done
}
tz_to_last_control() { tz_until_moved 10000 tz_shift_tab_past_frame; }

# Waits (up to 2 s) until the client area shows the same picture twice, 100 ms apart: what a
# key or click started has been drawn to its end.
tz_settle() {
  local before end
  e2e_deadline end 2000
  tz_client_digest
  before=$TZ_SCREEN
  while e2e_before "$end"; do
    e2e_pause 0.1
    tz_client_digest
    [ "$TZ_SCREEN" != "$before" ] || return 0
    before=$TZ_SCREEN
  done
}

# The client area, once it has settled, as SHOT_DIR/NN-NAME.png.
tz_shot() {
  tz_settle
  TZ_SHOT_COUNT=$(( TZ_SHOT_COUNT + 1 ))
  TZ_LAST_SHOT="$SHOT_DIR/$(printf '%02d' "$TZ_SHOT_COUNT")-$1.png"
  tz_screen png "$TZ_LEFT" "$TZ_TOP" "$TZ_WIDTH_PX" "$TZ_HEIGHT_PX" "$TZ_LAST_SHOT" ||
    tz_fail "taking the screenshot: $TZ_SCREEN"
}

tz_colour_rgb() {
  if [ -n "${TZ_COLOURS[$1]:-}" ]; then echo "${TZ_COLOURS[$1]}"; else echo "${1//,/ }"; fi
}

# tz_expect FACT X,Y=COLOUR ...: polls the screen until every point (client DIPs) shows its
# colour (a palette name or R,G,B) within the tolerance; fails with each mismatch at the deadline.
tz_expect() {
  local fact=$1
  shift
  local end; e2e_deadline end TZ_EXPECT_MS
  local spec point colour coords=() wanted=() names=() points=() actual
  for spec in "$@"; do
    point=${spec%%=*}
    colour=${spec#*=}
    coords+=("$(( ${point%,*} * TZ_DPI / 96 ))" "$(( ${point#*,} * TZ_DPI / 96 ))")
    wanted+=("$(tz_colour_rgb "$colour")")
    names+=("$colour")
    points+=("$point")
  done
  while :; do
    tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${coords[@]}"
    actual=$TZ_SCREEN
    local report="" i=0 line
    while IFS= read -r line; do
      if ! tz_close_enough "$line" "${wanted[$i]}"; then
        report+=$'\n'"  at (${points[$i]}): expected ${wanted[$i]} (${names[$i]}), got $line"
      fi
      i=$(( i + 1 ))
    done <<<"$actual"
    if [ -z "$report" ]; then
      e2e_log "ok: $fact"
      return 0
    fi
    if ! e2e_before "$end"; then
      tz_shot "failed"
      tz_fail "$fact$report"
    fi
    e2e_pause 0.1
  done
}

# "R G B" within the tolerance of "R G B".
tz_close_enough() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  [ "${a[0]}" != - ] || return 1
  local c d
  for c in 0 1 2; do
    d=$(( a[c] - b[c] ))
    [ "${d#-}" -le "$TZ_TOLERANCE" ] || return 1
  done
}

# The status $2 of a wine64 process whose Windows process $3 (met by the driver) has ended; the
# program must have ended with exit code 0. Once a Windows process has ended, the wineserver gives
# its Unix process half a second to run the exit handlers of its libraries (the renderer's
# threads, the X connection) and then kills it: on a loaded machine that runs out, and the status
# is 137 although the program ended with 0. Only that status passes, when the driver read exit
# code 0, and the log says so.
tz_check_exit() {
  local fact=$1 status=$2 pid=$3
  [ "$status" = 0 ] && return 0
  if [ "$status" = 137 ] && tz_drive exit-code "$pid" 0 && [ "$(tz_get exit_code)" = 0 ]; then
    e2e_log "note: $fact: the program ended with exit code 0; the wineserver then killed its slow Unix teardown (137)"
    return 0
  fi
  tz_fail "$fact: the wine64 process ended with status $status, expected 0"
}

# Waits (up to $4 ms, TZ_CLOSE_MS by default) for the program (wine64 process $2, Windows process
# $3) to end by itself with exit code 0.
tz_expect_exit() {
  e2e_wait_gone "$2" "${4:-$TZ_CLOSE_MS}" || tz_fail "$1: the program did not end"
  local status=0
  wait "$2" || status=$?
  tz_check_exit "$1" "$status" "$3"
}

# Closes the program with WM_CLOSE; it must end within the deadline with exit code 0, which both
# the driver (GetExitCodeProcess) and the Unix side (the wine64 process's status) must report.
tz_close() {
  tz_drive close "$TZ_MAIN_CLASS" "$TZ_CLOSE_MS" || tz_fail "close: $(tz_get error)"
  [ "$(tz_get exit_code)" = 0 ] || tz_fail "close: exit code $(tz_get exit_code), expected 0"
  e2e_wait_gone "$TZ_PID" 10000 || tz_fail "close: the wine64 process $TZ_PID stayed after the program ended"
  local status=0
  wait "$TZ_PID" || status=$?
  tz_check_exit close "$status" "$(tz_get pid)"
  e2e_log "ok: closed with exit code 0"
}

# ---------------------------------------------------------------- the frame

# The rail's seven entries, top to bottom; entry k is the square (19, 80 + 64k, 67, 128 + 64k).
TZ_RAIL_PAGES=(home compress extract tasks tools settings support)
tz_rail_y() { echo $(( 104 + 64 * $1 )); }

# Entry $2 alone is tinted as selected; every other entry is plain rail (the pointer must not rest
# on one of them, which would shade it).
tz_expect_rail_selected() {
  local fact=$1 selected=$2 k points=()
  for k in "${!TZ_RAIL_PAGES[@]}"; do
    if [ "$k" = "$selected" ]; then
      points+=("24,$(tz_rail_y "$k")=brandTint")
    else
      points+=("24,$(tz_rail_y "$k")=railBackground")
    fi
  done
  tz_expect "$fact" "${points[@]}"
}

# ---------------------------------------------------------------- tasks

# The console program of the same build, run in the scenario's prefix; its output (standard output,
# then standard error) lands in TZ_OUT, standard input comes from $TZ_ZEB_STDIN (empty when unset).
# The exit code is zeb's. Its streams are files, not pipes: a Wine process started on the way
# inherits them, and a pipe it held would keep the call waiting for its end of file.
tz_zeb() {
  local exe=${ZEB_EXE:-$(dirname "$TZDRIVE")/../../cli/zeb.exe} rc=0 begin
  local base="$SCENARIO_WORK/zeb-call"
  [ -f "$exe" ] || tz_fail "no zeb.exe at $exe (build the zeb target)"
  printf '%s' "${TZ_ZEB_STDIN:-}" >"$base.in"
  e2e_clock
  begin=$E2E_NOW
  timeout -k 5 "$TZ_DRIVE_SECONDS" "$E2E_WINE" "$exe" "$@" <"$base.in" >"$base.out" 2>"$base.err" || rc=$?
  e2e_clock
  TZ_OUT=$(cat "$base.out" "$base.err" | tr -d '\r')
  {
    echo "\$ zeb $*"
    echo "$TZ_OUT"
    echo "(exit $rc after $(( E2E_NOW - begin )) ms; $(stat -c %s "$base.out") bytes out, $(stat -c %s "$base.err") err)"
  } >>"$TZ_LOG"
  return "$rc"
}

# The task panel sits in the middle of the page area, 560 wide; it is 286 high while its task runs
# and 232 when it has ended (taller only for a summary of more than two lines). A scrim darkens the
# page behind it: the panel's white points alone can be the white of a card under no panel.
tz_panel_geometry() {
  TZ_PANEL_CX=$(( (86 + TZ_W) / 2 ))
  TZ_PANEL_CY=$(( (122 + TZ_H) / 2 ))
  TZ_PANEL_X0=$(( TZ_PANEL_CX - 280 ))
  TZ_PANEL_X1=$(( TZ_PANEL_CX + 280 ))
}

# The ended look: the primary Close button at the bottom right; the point is the gap above the
# running look's buttons, so it is white while the task runs.
tz_expect_panel_ended() {
  tz_panel_geometry
  tz_expect "$1" "$(( TZ_PANEL_X1 - 36 )),$(( TZ_PANEL_CY + 77 ))=brandRed" \
    "$(( TZ_PANEL_X0 + 8 )),$TZ_PANEL_CY=white" "100,$TZ_PANEL_CY=backgroundUnderScrim"
}

tz_expect_panel_running() {
  tz_panel_geometry
  tz_expect "$1" "$(( TZ_PANEL_X1 - 36 )),$(( TZ_PANEL_CY + 77 ))=white" \
    "$(( TZ_PANEL_X0 + 8 )),$(( TZ_PANEL_CY + 100 ))=white" "100,$TZ_PANEL_CY=backgroundUnderScrim"
}

# The ended panel's outcome, told by its progress bar: a task that succeeded fills it to the end in
# accent, one that failed or was cancelled leaves it short or pale. $2 is "succeeded" or "failed".
# A long summary makes the panel taller about its centre, so its top edge is found first: the first
# point above the centre, just inside its left edge, that is not its white.
tz_expect_panel_outcome() {
  tz_panel_outcome_is "$2" && { e2e_log "ok: $1: the task $2"; return 0; }
  tz_shot "failed"
  [ -n "$TZ_PANEL_TOP" ] || tz_fail "$1: the ended panel's top edge was not found"
  [ "$2" = succeeded ] || tz_fail "$1: the task succeeded"
  tz_fail "$1: the task did not succeed (bar end $TZ_PANEL_BAR)"
}

# True when the ended panel now on the screen tells outcome $1 ("succeeded" or "failed"), as
# tz_expect_panel_outcome reads it; its top edge lands in TZ_PANEL_TOP (empty when none was
# found) and its bar's end colour in TZ_PANEL_BAR.
tz_panel_outcome_is() {
  TZ_PANEL_TOP=""
  TZ_PANEL_BAR=""
  tz_panel_geometry
  local y points=() top="" k=0 line
  for (( y = TZ_PANEL_CY; y > TZ_PANEL_CY - 300; y-- )); do
    points+=("$(( (TZ_PANEL_X0 + 8) * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
  done
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
  while IFS= read -r line; do
    tz_close_enough "$line" "${TZ_COLOURS[white]}" || { top=$(( TZ_PANEL_CY - k + 1 )); break; }
    k=$(( k + 1 ))
  done <<<"$TZ_SCREEN"
  [ -n "$top" ] || return 1
  TZ_PANEL_TOP=$top
  local bar_x=$(( TZ_PANEL_X1 - 30 )) bar_y=$(( top + 91 ))
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" $(( bar_x * TZ_DPI / 96 )) $(( bar_y * TZ_DPI / 96 ))
  TZ_PANEL_BAR=$TZ_SCREEN
  if tz_close_enough "$TZ_PANEL_BAR" "${TZ_COLOURS[brandRed]}"; then
    [ "$1" = succeeded ]
  else
    [ "$1" = failed ]
  fi
}

# The running look's buttons, right to left: Cancel, then Hold (Resume while held).
tz_click_cancel() { tz_panel_geometry; tz_click $(( TZ_PANEL_X1 - 86 )) $(( TZ_PANEL_CY + 104 )); }
tz_click_hold() { tz_panel_geometry; tz_click $(( TZ_PANEL_X1 - 216 )) $(( TZ_PANEL_CY + 104 )); }

# tz_count_colours X0 Y0 X1 Y1 XSTEP YSTEP COLOUR...: how many points of the rectangle (client DIPs,
# corners included, every XSTEP and YSTEP DIPs) show each colour (a palette name or R,G,B), read
# from one picture of the screen: TZ_COUNTS[k] for the k-th colour. Text is told by the colour of
# its letters this way.
tz_count_colours() {
  local x0=$1 y0=$2 x1=$3 y1=$4 xstep=$5 ystep=$6 x y points=() line k wanted=()
  shift 6
  for k in "$@"; do wanted+=("$(tz_colour_rgb "$k")"); done
  for (( y = y0; y <= y1; y += ystep )); do
    for (( x = x0; x <= x1; x += xstep )); do
      points+=("$(( x * TZ_DPI / 96 ))" "$(( y * TZ_DPI / 96 ))")
    done
  done
  tz_screen_pixels "$TZ_LEFT" "$TZ_TOP" "${points[@]}"
  TZ_COUNTS=()
  for k in "${!wanted[@]}"; do TZ_COUNTS[k]=0; done
  while IFS= read -r line; do
    for k in "${!wanted[@]}"; do
      if tz_close_enough "$line" "${wanted[k]}"; then TZ_COUNTS[k]=$(( TZ_COUNTS[k] + 1 )); fi
    done
  done <<<"$TZ_SCREEN"
}

# The ended panel's headline, told by the colour of its letters, after tz_expect_panel_outcome
# found the panel's top edge: $2 is "textPrimary" for a plain outcome, "brandRed" for a failure or
# a success the engine warned of. Some of its letters show that colour, none the other one.
tz_expect_panel_headline() {
  local wanted=$2 other=brandRed seen wrong
  [ "$wanted" != brandRed ] || other=textPrimary
  tz_count_colours $(( TZ_PANEL_X0 + 26 )) $(( TZ_PANEL_TOP + 28 )) $(( TZ_PANEL_X0 + 205 )) $(( TZ_PANEL_TOP + 46 )) \
    1 3 "$wanted" "$other"
  seen=${TZ_COUNTS[0]} wrong=${TZ_COUNTS[1]}
  if [ "$seen" = 0 ] || [ "$wrong" != 0 ]; then
    tz_shot "failed"
    tz_fail "$1: the headline shows $seen points in $wanted and $wrong in $other"
  fi
  e2e_log "ok: $1: the headline is in $wanted"
}

# tz_slow_source FILE MIB: a file of MIB MiB that keeps a compact task busy. Sixteen letters in
# random order: noise and base64 are stored raw after a short trial, but the coder works on every
# block of this. A scenario that must act on a running task also seeds the setting threads=1: the
# task then lasts as long as one core needs for it (about 16 s for 256 MiB on a desktop core of
# 2026), however many cores the machine has, so a click lands on it while it still runs.
tz_slow_source() {
  head -c $(( $2 * 1048576 )) /dev/urandom |
    tr '\000-\377' "$(printf 'abcdefghijklmnop%.0s' {1..16})" >"$1"
}

# Size in bytes of file $1, or -1 when it is not there.
tz_file_size() { stat -c %s "$1" 2>/dev/null || echo -1; }

# Polls until file $1 exists with a size above $2 (default 0), within $3 ms.
tz_wait_file() {
  local end; e2e_deadline end ${3:-$TZ_EXPECT_MS}
  while [ "$(tz_file_size "$1")" -le "${2:-0}" ]; do
    e2e_before "$end" || tz_fail "no $1 larger than ${2:-0} bytes within ${3:-$TZ_EXPECT_MS} ms"
    e2e_pause 0.05
  done
}

# Waits up to $2 ms (default TZ_EXPECT_MS) for a staging file of the archive $1 ("$1.<random>.partial",
# the run's own name) to hold bytes.
tz_wait_staging() {
  local end found; e2e_deadline end ${2:-$TZ_EXPECT_MS}
  while :; do
    for found in "$1".*.partial; do
      [ -e "$found" ] && [ "$(tz_file_size "$found")" -gt 0 ] && return
    done
    e2e_before "$end" || tz_fail "no staging file of $1 within ${2:-$TZ_EXPECT_MS} ms"
    e2e_pause 0.05
  done
}

# ---------------------------------------------------------------- the compress page

# Scrolled to its end, the page's column ends with the start button 24 above the window's bottom;
# every card above it is placed from there (the format card is reached at the top instead).
# $1: whether the password card shows its fields (an encrypted .zeb).
tz_compress_bottom_geometry() {
  local password_height=126
  [ "${1:-0}" = 1 ] && password_height=210
  TZ_START_Y=$(( TZ_H - 48 ))
  TZ_PASSWORD_TOP=$(( TZ_H - 236 - password_height ))
  TZ_MODES_TOP=$(( TZ_PASSWORD_TOP - 18 - 250 ))
}

# A click lands on what the window last drew, so each waits until the scroll bar's thumb is drawn at
# that end of its track (6 DIPs in from the right edge).
# Keys are handled before the window's next paint, and a page takes its height from that paint: a
# page that has just opened or grown must have been drawn before the keys, or they stop at its old
# end. The step that changed the page waits for what it changed to show; these settle first too.
tz_scroll_to_end() {
  local k
  tz_settle
  for k in 1 2 3 4; do tz_key pagedown; done
  tz_expect "the page is scrolled to its end" "$(( TZ_W - 6 )),$(( TZ_H - 10 ))=scrollThumb"
}
tz_scroll_to_top() {
  local k
  tz_settle
  for k in 1 2 3 4; do tz_key pageup; done
  tz_expect "the page is scrolled to its top" "$(( TZ_W - 6 )),135=scrollThumb"
}
