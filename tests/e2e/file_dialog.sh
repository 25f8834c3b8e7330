# shellcheck shell=bash
# Answering the program's file dialogs from the keyboard, for the scenarios that choose files and
# folders: sourced by a scenario after the harness.

# A file dialog of the program: waits for it, types the full path into its name box and accepts.
# The dialog shows before it is drawn and takes keys only once it is: its lower left corner must
# have turned from black to the dialog's face first.
# A dialog right after another one must be a new window, not the one that is closing.
TZ_LAST_DIALOG=""
tz_answer_dialog() {
  local left top height end pixel
  e2e_deadline end 120000
  while :; do
    if tz_drive wait-window "#32770" "$TZ_START_MS"; then
      [ "$(tz_get hwnd)" != "$TZ_LAST_DIALOG" ] && break
    fi
    e2e_before "$end" || { tz_shot "failed"; tz_fail "$1: no new dialog appeared: $(tz_get error)"; }
    e2e_pause 0.2
  done
  TZ_LAST_DIALOG=$(tz_get hwnd)
  left=$(tz_get client_left)
  top=$(tz_get client_top)
  height=$(tz_get client_height)
  e2e_deadline end 60000
  while :; do
    tz_screen_pixels "$left" "$top" 12 $(( height - 12 ))
    pixel=$TZ_SCREEN
    [ "$pixel" != "0 0 0" ] && break
    e2e_before "$end" || { tz_shot "failed"; tz_fail "$1: the dialog was never drawn"; }
    e2e_pause 0.2
  done
  e2e_log "ok: $1: the dialog is drawn ($pixel)"
  tz_drive wait-focus Edit "$TZ_EXPECT_MS" || tz_fail "$1: the name box never took the focus: $(tz_get error)"
  tz_drive key a ctrl || tz_fail "$1: selecting the name box: $(tz_get error)"
  tz_drive type "$2" || tz_fail "$1: typing the path: $(tz_get error)"
  # Enter now and then leaves the dialog up under Wine (a busy one took it for its completion
  # list), so it is pressed again while the same dialog stays, as a person would. A busy one may
  # also lose a typed character and refuse the path in a box of its own ("Invalid character(s) in
  # path"): the box is closed and the path typed again, as a person would.
  local presses=0 gone_by retyped=0
  while [ "$presses" -lt 3 ]; do
    [ "$presses" = 0 ] || [ "$retyped" = 1 ] || e2e_log "$1: the dialog is still up; Enter again"
    retyped=0
    tz_drive key return || tz_fail "$1: accepting the dialog: $(tz_get error)"
    presses=$(( presses + 1 ))
    e2e_deadline gone_by 10000
    while tz_drive wait-window "#32770" 100; do
      if [ "$(tz_get owner)" = "$TZ_LAST_DIALOG" ]; then
        e2e_log "$1: the dialog refused the path (\"$(tz_get title)\"); typing it again"
        tz_drive key return || tz_fail "$1: closing the dialog's box: $(tz_get error)"
        while ! { tz_drive wait-window "#32770" 100 && [ "$(tz_get hwnd)" = "$TZ_LAST_DIALOG" ]; }; do
          e2e_before "$gone_by" || { tz_shot "failed"; tz_fail "$1: the dialog's box stayed"; }
          e2e_pause 0.2
        done
        tz_drive wait-focus Edit "$TZ_EXPECT_MS" || tz_fail "$1: the name box never took the focus: $(tz_get error)"
        tz_drive key a ctrl || tz_fail "$1: selecting the name box: $(tz_get error)"
        tz_drive type "$2" || tz_fail "$1: typing the path: $(tz_get error)"
        retyped=1
        continue 2
      fi
      [ "$(tz_get hwnd)" = "$TZ_LAST_DIALOG" ] || break
      e2e_before "$gone_by" || continue 2
      e2e_pause 0.2
    done
    return 0
  done
  tz_shot "failed"
  tz_fail "$1: the dialog stayed after Enter was pressed $presses times"
}
