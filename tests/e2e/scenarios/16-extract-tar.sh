# A .tar and a .tar.gz made by zeb.exe (the compress page offers neither), each opened from the
# command line in the viewer, handed to the extract page and extracted from the window into the
# folder it proposes, the archive's name without its whole extension: packed.tar.gz proposes
# packed, plain.tar proposes plain. A third tar, made with Python's tarfile as on Linux, holds
# names Windows cannot hold: its extraction writes them under stand-ins and the ended panel says
# so in the accent, where the plain extractions' headlines stay in ink; it is shot at the window's
# smallest size too.
source "$E2E_SOURCE_DIR/extract_steps.sh"
TZ_EXPECT_MS=30000  # a loaded machine paints slowly
TZ_PROGRAM_SECONDS=600  # the scenario's own deadline ends it sooner
input="$SCENARIO_WORK/input"
mkdir -p "$input"
printf 'tar alpha\n' >"$input/alpha.txt"
printf 'tar beta\n' >"$input/beta.txt"

# Opens archive $2 in the viewer, hands its $3 entries to the extract page and extracts them; $4
# is the colour the ended panel's headline takes, $5 (optional) shoots it at the smallest size.
open_and_extract() {
  tz_seed_settings language=en-US previewPane=0
  tz_start "$(tz_winpath "$2")"
  tz_expect "$1: the viewer lists the archive" "141,566=white" "135,557=216,220,227"
  tz_viewer_extract_all "$3"
  tz_scroll_to_end
  tz_extract_geometry 0
  tz_expect "$1: the extract page shows" "$(( TZ_POLICY_X[0] - 56 )),$TZ_POLICY_Y=brandRed"
  tz_extract_and_expect "$1" succeeded "$4" "${5:-}"
}

for name in plain.tar packed.tar.gz; do
  kind=${name#*.}
  archive="$SCENARIO_WORK/$name"
  tz_zeb_create "$(tz_winpath "$input/alpha.txt")" "$(tz_winpath "$input/beta.txt")" -o "$(tz_winpath "$archive")"
  target="$SCENARIO_WORK/${name%%.*}"
  open_and_extract "$kind" "$archive" 2 textPrimary
  tz_expect_content "$target/alpha.txt" "tar alpha" "$kind"
  tz_expect_content "$target/beta.txt" "tar beta" "$kind"
  e2e_log "ok: $kind extracted into $(basename "$target")"
  tz_close
done

odd="$SCENARIO_WORK/odd-names.tar"
"$E2E_PYTHON" - "$odd" <<'EOF'
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w", format=tarfile.USTAR_FORMAT) as tar:
    for name, text in (("aux.c", b"a device's name\n"), ("a:b.txt", b"a colon\n"), ("plain.txt", b"plain\n")):
        entry = tarfile.TarInfo(name)
        entry.size = len(text)
        entry.mtime = 1700000000
        tar.addfile(entry, io.BytesIO(text))
EOF
target="$SCENARIO_WORK/odd-names"
open_and_extract odd-names "$odd" 3 brandRed smallest
tz_expect_content "$target/aux_.c" "a device's name" odd-names
tz_expect_content "$target/a_b.txt" "a colon" odd-names
tz_expect_content "$target/plain.txt" "plain" odd-names
e2e_log "ok: odd names extracted under their stand-ins"
tz_close
