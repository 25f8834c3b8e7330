# The compress page never writes over what the user did not choose to replace. A folder compressed
# a second time, in a later run of the program, is proposed the next free numbered name and the
# first archive stays as it was. Started again over a name where a file now stands, the page asks:
# cancel starts nothing, keep both writes the next free name, replace writes over it. A second task
# for the name a held task is writing is refused with a box naming that task. The question is also
# shown in German and Polish, for the screenshots.
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner
src="$SCENARIO_WORK/photos"
mkdir -p "$src"
for name in alpha beta gamma; do
  for _ in $(seq 200); do echo "line of $name, repeated to give the coder something to find"; done >"$src/$name.txt"
done
big="$SCENARIO_WORK/big"
trap 'rm -rf "$big" "$SCENARIO_WORK"/big.zeb*; scenario_cleanup' EXIT
folder_text=$(tz_winpath "$SCENARIO_WORK")
folder_text=${folder_text//\\/\\\\}
# The task dialog's button ids: the answers in order from 1000, then cancel.
replace_id=1000
keep_both_id=1001
cancel_id=2

digest() { sha256sum "$1" | cut -d' ' -f1; }

# The compress page scrolled to its end, and its start button enabled.
compress_bottom() {
  tz_scroll_to_end
  tz_compress_bottom_geometry 0
  tz_expect "$1: the start button is enabled" "120,$TZ_START_Y=brandRed"
}

press_start() {
  tz_click 219 "$TZ_START_Y"
  tz_move 100 60
}

# Waits for the ended panel of a task that succeeded, and closes it.
expect_created() {
  TZ_EXPECT_MS=90000 tz_expect_panel_ended "$1: the task has ended"
  tz_expect_panel_outcome "$1" succeeded
  tz_shot "${1// /-}"
  tz_key escape
  tz_expect "$1: Escape closes the ended panel" "100,$TZ_PANEL_CY=windowBackground"
}

expect_archive() {
  [ -f "$SCENARIO_WORK/$1" ] || tz_fail "no $1"
  tz_zeb t "$(tz_winpath "$SCENARIO_WORK/$1")" || tz_fail "$1 does not test clean: $TZ_OUT"
}

# The question about $1 standing in the scenario's folder, offering $2 as the free name; $3 the
# language's sentence with {name}, {folder} and {free} filled as they are here.
question_text() {
  local text=$3
  text=${text//\{name\}/"$1"}
  text=${text//\{folder\}/"$folder_text"}
  echo "${text//\{free\}/"$2"}"
}
english_question="There is already a file named {name} in this folder:\\n\\n{folder}\\n\\nReplace it with the new archive, or keep both and save the new archive as {free}?"

tz_seed_settings language=en-US
tz_start "$(tz_winpath "$src")"
tz_expect_rail_selected "a folder on the command line shows the compress page" 1
tz_shot first-proposal
compress_bottom "first run"
press_start
expect_created "first archive"
expect_archive photos.zeb
first=$(digest "$SCENARIO_WORK/photos.zeb")
tz_close

# Later the same folder is compressed again: the name is taken, and the next one is proposed.
tz_start "$(tz_winpath "$src")"
tz_expect_rail_selected "the compress page again" 1
tz_shot second-proposal
compress_bottom "second run"
press_start
expect_created "second archive"
expect_archive "photos (2).zeb"
[ "$(digest "$SCENARIO_WORK/photos.zeb")" = "$first" ] || tz_fail "the first archive was changed by the second run"
e2e_log "ok: the second run wrote photos (2).zeb and left photos.zeb as it was"

# Start once more: the archive just made stands at the form's name, and the page asks.
press_start
tz_expect_question "$(question_text "photos (2).zeb" "photos (3).zeb" "$english_question")" "Replace|Keep both|Cancel"
tz_shot question-en
second=$(digest "$SCENARIO_WORK/photos (2).zeb")
tz_answer_question "$cancel_id"
tz_expect "cancel starts nothing" "100,$TZ_PANEL_CY=windowBackground"
[ ! -e "$SCENARIO_WORK/photos (3).zeb" ] || tz_fail "a cancelled start wrote photos (3).zeb"
tz_expect_no_box "after the cancel"

press_start
tz_expect_question "$(question_text "photos (2).zeb" "photos (3).zeb" "$english_question")" "Replace|Keep both|Cancel"
tz_answer_question "$keep_both_id"
expect_created "keep both"
expect_archive "photos (3).zeb"
[ "$(digest "$SCENARIO_WORK/photos (2).zeb")" = "$second" ] || tz_fail "keep both changed photos (2).zeb"
e2e_log "ok: keep both wrote photos (3).zeb beside photos (2).zeb"

# The form now names photos (3).zeb; an old backup of that name appears, and is replaced when the
# user says so.
printf 'an old backup\n' >"$SCENARIO_WORK/photos (3).zeb"
press_start
tz_expect_question "$(question_text "photos (3).zeb" "photos (4).zeb" "$english_question")" "Replace|Keep both|Cancel"
tz_answer_question "$replace_id"
expect_created "replace"
expect_archive "photos (3).zeb"
[ ! -e "$SCENARIO_WORK/photos (4).zeb" ] || tz_fail "replace wrote photos (4).zeb as well"
e2e_log "ok: replace wrote over photos (3).zeb"
tz_expect_no_box "after the three answers"
tz_close

# The question in two more languages, shown and called off.
for language in de-DE pl-PL; do
  case $language in
    de-DE)
      sentence="In diesem Ordner gibt es bereits eine Datei namens {name}:\\n\\n{folder}\\n\\nSoll sie durch das neue Archiv ersetzt werden, oder sollen beide bleiben und das neue Archiv als {free} gespeichert werden?"
      buttons="Ersetzen|Beide behalten|Abbrechen" ;;
    pl-PL)
      sentence="W tym folderze jest już plik o nazwie {name}:\\n\\n{folder}\\n\\nZastąpić go nowym archiwum czy zachować oba i zapisać nowe archiwum jako {free}?"
      buttons="Zastąp|Zachowaj oba|Anuluj" ;;
  esac
  tz_seed_settings "language=$language"
  tz_start "$(tz_winpath "$src")"
  tz_expect_rail_selected "$language: the compress page" 1
  compress_bottom "$language"
  printf 'an old backup\n' >"$SCENARIO_WORK/photos (4).zeb"
  press_start
  tz_expect_question "$(question_text "photos (4).zeb" "photos (5).zeb" "$sentence")" "$buttons"
  tz_shot "question-$language"
  tz_answer_question "$cancel_id"
  tz_expect_no_box "$language: after the cancel"
  tz_close
  rm -f "$SCENARIO_WORK/photos (4).zeb"
done

# Two tasks for one name: the first is held while it writes, and a second start is refused.
mkdir -p "$big"
tz_slow_source "$big/letters.txt" 256
tz_seed_settings language=en-US threads=1
tz_start "$(tz_winpath "$big")"
tz_expect_rail_selected "the compress page of the big folder" 1
compress_bottom "big"
tz_click 519 $(( TZ_MODES_TOP + 74 ))
tz_move 100 60
tz_expect "compact is chosen" "459,$(( TZ_MODES_TOP + 74 ))=brandRed"
press_start
end=0
e2e_deadline end 60000
until compgen -G "$SCENARIO_WORK/big.zeb.*.partial" >/dev/null; do
  e2e_before "$end" || tz_fail "no staging file beside big.zeb within 60000 ms"
  e2e_pause 0.05
done
tz_expect_panel_running "big: the task panel shows the running look"
tz_click_hold
tz_move 100 60
# Run in background, at the panel's lower left: a press the window did not take is sent again.
tz_click_repeatable $(( TZ_PANEL_X0 + 100 )) $(( TZ_PANEL_CY + 104 ))
tz_move 100 60
tz_expect "the panel is hidden" "100,$TZ_PANEL_CY=windowBackground"
press_start
big_text=$(tz_winpath "$SCENARIO_WORK/big.zeb")
tz_expect_question "Another task is already set to write this file, so this one was not started:\\n\\n${big_text//\\/\\\\}\\n\\nThe other task: Create big.zeb · Held\\n\\nChoose another name, or start again once the other task has finished." "OK"
tz_shot refused
tz_answer_question ok
e2e_log "ok: the second task for big.zeb was refused, naming the first"
tz_expect_no_box "after the refusal"
[ ! -e "$SCENARIO_WORK/big.zeb" ] || tz_fail "the held task finished while it was held"
tz_close
