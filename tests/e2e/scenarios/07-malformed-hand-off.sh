# Shell job hand-off: WM_COPYDATA messages that break the message's rules, or name a file that is
# not a job file, are answered 0 and change nothing: the file they name is left alone and no box
# comes up.
tz_seed_settings language=en-US
job="$SCENARIO_WORK/job.txt"
echo 'never read' >"$job"
job_path=$(tz_winpath "$job")
cases=(
  "a tag with the upper half set|--tag 0x10000000545A534A"
  "another tag|--tag 0x545A534B"
  "an odd byte count|--cb 5"
  "a byte count over the limit|--cb 65538"
  "no terminating null|--nonull"
  "only the null|--cb 2"
)
tz_start
for entry in "${cases[@]}"; do
  IFS='|' read -r what flags <<<"$entry"
  # shellcheck disable=SC2086  # the flags are separate arguments
  tz_drive copydata "$TZ_MAIN_CLASS" "$job_path" --timeout 10000 $flags || tz_fail "$what: $(tz_get error)"
  [ "$(tz_get reply)" = 0 ] || tz_fail "$what: expected the reply 0, got $(tz_get reply)"
  [ -f "$job" ] || tz_fail "$what: the job file was removed"
  tz_expect_no_box "$what"
  e2e_log "ok: $what is answered 0"
done
# Well-formed messages naming a file that is not a job file of the job folder, in a burst: each is
# answered 0 on receipt, so nothing is queued and no box comes up, now or later.
for round in $(seq 1 25); do
  for path in "$job_path" 'C:\not-a-job.txt'; do
    tz_drive copydata "$TZ_MAIN_CLASS" "$path" --timeout 3000 || tz_fail "\"$path\": $(tz_get error)"
    [ "$(tz_get reply)" = 0 ] || tz_fail "round $round: \"$path\" was answered $(tz_get reply)"
  done
done
[ -f "$job" ] || tz_fail "a message naming the file removed it"
tz_expect_no_box "after 50 messages naming no job file"
e2e_log "ok: messages naming no job file are answered 0 without a box"
tz_expect "the window still shows the home page" "24,$(tz_rail_y 0)=brandTint" 300,24=brandRed
tz_close
