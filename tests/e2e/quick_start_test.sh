#!/usr/bin/env bash
# The quick start of README.md as a newcomer runs it: the guide's command block, each line as
# written, run in turn by one bash in a fresh copy of the source tree (no build tree in it), with
# no terminal and nothing on the standard input, as a script runs it. Checks the exit code of
# each line, the build the first line makes (the program alone), the example database written by
# the repair alone and put back byte for byte from the undo file, and the manual page shown.
# apt-get and sudo are stand-ins that let apt's simulations through and refuse anything else:
# scripts/install-deps does nothing when every package is there, and the test installs nothing.
# Exit code 77 (skipped) when man is not installed.
# Run as: quick_start_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
fail() {
  echo "quick start: $*" >&2
  exit 1
}
command -v man >/dev/null || {
  echo "quick start: skipped: man is not installed"
  exit 77
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The block: the fenced lines after the heading "## Quick start", up to the fence that closes them.
block=$(awk '/^## / { inside = ($0 == "## Quick start") }
  inside && /^```/ { if (fenced) exit; fenced = 1; next }
  inside && fenced' "$source_dir/README.md")
[ -n "$block" ] || fail "README.md has no command block under \"## Quick start\""

# The copy holds what git would hold: no build tree (the Debian build's obj-* either), nothing
# that .gitignore leaves out, no .git.
copy=$scratch/morvanel
mkdir "$copy"
ignored=(.git 'obj-*')
while read -r pattern; do
  pattern=${pattern#/}
  ignored+=("${pattern%/}")
done <"$source_dir/.gitignore"
shopt -s dotglob nullglob
for entry in "$source_dir"/*; do
  name=${entry##*/}
  for pattern in "${ignored[@]}"; do
    # shellcheck disable=SC2053 # the pattern is a glob
    [[ $name == $pattern ]] && continue 2
  done
  cp -a "$entry" "$copy/"
done
shopt -u dotglob nullglob
[ ! -e "$copy/build" ] || fail "the copy of the source tree has a build tree"

tools=$scratch/tools
mkdir "$tools"
cat >"$tools/apt-get" <<EOF
#!/usr/bin/env bash
[ "\${1:-}" = -s ] && exec $(command -v apt-get) "\$@"
echo "quick start: the test installs nothing, but was asked to run: apt-get \$*" >&2
exit 1
EOF
cat >"$tools/sudo" <<'EOF'
#!/usr/bin/env bash
echo "quick start: the test installs nothing, but was asked to run: sudo $*" >&2
exit 1
EOF
chmod +x "$tools/apt-get" "$tools/sudo"

# The example database's directory, from the line that makes it; after each line, the state of
# its notes file (its checksum, or "none").
database=$(sed -n 's/^scripts\/example-database \([^ ]*\).*/\1/p' <<<"$block")
[ -n "$database" ] || fail "the quick start makes no example database"
script=$scratch/quick-start.sh
previous=""
# shellcheck disable=SC2016 # what the script is to expand when it runs
{
  echo 'state() { if [ -e "$1" ]; then sha256sum <"$1" | cut -c1-16; else echo none; fi; }'
  while IFS= read -r line; do
    [[ "$line" =~ ^[[:space:]]*(#|$) ]] && continue
    [[ "$previous" == *\\ ]] || printf 'echo %q\n' "\$ $line"
    previous=$line
    printf '%s\n' "$line"
    [[ "$line" == *\\ ]] && continue # the command goes on on the next line
    printf 'echo "$? $(state %q)" >>%q\n' "$database/NOTES2.DAT" "$scratch/after"
  done <<<"$block"
} >"$script"

start=$SECONDS
(cd "$copy" && PATH=$tools:$PATH timeout -k 10 240 bash "$script" </dev/null >"$scratch/log" 2>&1) ||
  true
echo "quick start: ran in $((SECONDS - start)) s"
log() {
  echo "--- the commands:" >&2
  printf '%s\n' "$block" >&2
  echo "--- what they wrote (the manual page cut short):" >&2
  head -n 250 "$scratch/log" >&2
}
[ -s "$scratch/after" ] || {
  log
  fail "nothing was run"
}

# Each line's exit code and what the notes file is then: none before the database is made, the
# bytes made until the repair, the repair's until they are put back. The check and the listing
# of the undo file end with 4: there is something to repair, and something to put back.
codes=$(cut -d' ' -f1 "$scratch/after" | paste -sd' ')
mapfile -t states < <(cut -d' ' -f2 "$scratch/after")
[ "$codes" = "0 0 4 0 4 0 0" ] || {
  log
  fail "the exit codes were $codes, not 0 0 4 0 4 0 0"
}
made=${states[1]}
named=""
for state in "${states[@]}"; do
  case "$state" in
    none) named+=" none" ;;
    "$made") named+=" made" ;;
    *) named+=" repaired" ;;
  esac
done
[ "$named" = " none made made repaired repaired made made" ] || {
  log
  fail "the notes file was, line by line:$named"
}
"$copy/scripts/example-database" "$scratch/again"
for file in INDIV2.DAT NOTES2.DAT; do
  cmp "$copy/$database/$file" "$scratch/again/$file" || fail "$file is not as the script makes it"
done

# The build: a fresh one, of the program alone, and the program the commands ran.
grep -qx 'BUILD_TESTING:BOOL=OFF' "$copy/build/CMakeCache.txt" || fail "the build has the tests"
[ ! -e "$copy/build/tests/e2e" ] || fail "the build has the tests"
grep -q "put back 3 notes records in $copy/$database/NOTES2.DAT" "$scratch/log" ||
  fail "the undo file put back no records"
grep -q '^ *morvanel - repair the notes file' "$scratch/log" || fail "no manual page was shown"
