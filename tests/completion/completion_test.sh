#!/usr/bin/env bash
# The bash completion of completion/morvanel, called as bash calls it: for each command line of
# the table, COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set as bash sets them with the
# cursor at the line's end, in a directory holding undo files (beginning with the magic that
# src/app/undo/undo_file_format.h gives them), files that are not, a FIFO and two
# subdirectories, one whose name begins with -;
# COMPREPLY must hold exactly the names expected, and the completion must ask bash for exactly
# the expected compopt options. Runs once with the bash-completion library, when LIBRARY is
# given and is there, and once with the completion sourced alone.
# Run as: completion_test.sh SOURCE_DIR [LIBRARY]
set -euo pipefail
source_dir=$1
library=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

magic=$(sed -n 's/^inline constexpr std::string_view kMagic = "\([^"]*\)";$/\1/p' \
  "$source_dir/src/app/undo/undo_file_format.h")
[ ${#magic} -eq 8 ] || {
  echo "completion: no 8-byte magic found in undo_file_format.h" >&2
  exit 1
}
# An undo file's first 12 bytes: the magic, version 1, the state (0 or 1).
opening() { printf '%s\001\000%b\000' "$magic" "$1"; }
dir=$scratch/dir
mkdir -p "$dir/folder" "$dir/-paf"
opening '\000' >"$dir/undo.mvu"
{ opening '\001'; head -c 300 /dev/zero; } >"$dir/old undo.mvu"
opening '\001' >"$dir/folder/kept.mvu"
printf 'notes\n' >"$dir/folder/list.txt"
printf 'MVNLUND' >"$dir/short.mvu"      # the magic cut short
printf 'MVNL\000UNDO\001\000' >"$dir/split.mvu" # the magic's bytes with a NUL among them
printf 'family notes\n' >"$dir/family.txt"
mkfifo "$dir/pipe" # never to be opened: reading it would wait for a writer

# The cases: LINE|OPTIONS|REPLY... where OPTIONS are those given to compopt, joined by spaces,
# and the REPLYs are separated by '|'.
cases=(
  # The directory where it may stand: from the directories alone, the options at a -.
  "morvanel |-o filenames|-paf|folder"
  "morvanel f|-o filenames|folder"
  "morvanel ~/dir/f|-o filenames|~/dir/folder"
  "morvanel -n |-o filenames|-paf|folder"
  "morvanel --dry |-o filenames|-paf|folder"
  "morvanel -n fo|-o filenames|folder"
  "morvanel -z f.undo |-o filenames|-paf|folder"
  "morvanel -s f.txt |-o filenames|-paf|folder"
  "morvanel -ns f.txt |-o filenames|-paf|folder"
  "morvanel -z f.undo -s f.txt |-o filenames|-paf|folder"
  "morvanel -s f.txt -- -|-o filenames|-paf"
  "morvanel --undo-file=f.undo f|-o filenames|folder"
  "morvanel -- |-o filenames|-paf|folder"
  "morvanel -- -|-o filenames|-paf"
  "morvanel -n -- -|-o filenames|-paf"
  "morvanel -z f.undo -- -|-o filenames|-paf"
  # Nothing after the directory; none with -u.
  "morvanel folder |"
  "morvanel folder -|"
  "morvanel -- folder |"
  "morvanel -- -n |"
  "morvanel -n folder -|"
  "morvanel -u undo.mvu f|"
  "morvanel -u undo.mvu -- |"
  "morvanel folder -s f.txt |"
  "morvanel -||-n|--dry-run|-z|--undo-file=|-u|--undo=|-s|--save-broken=|-l|--list=|--help|--version"
  "morvanel --||--dry-run|--undo-file=|--undo=|--save-broken=|--list=|--help|--version"
  "morvanel --u||--undo-file=|--undo="
  "morvanel --undo-f|-o nospace|--undo-file="
  "morvanel --h||--help"
  "morvanel -z |-o filenames|-paf|family.txt|folder|old undo.mvu|pipe|short.mvu|split.mvu|undo.mvu"
  "morvanel -z f|-o filenames|family.txt|folder"
  "morvanel --undo-file=f|-o filenames|family.txt|folder"
  "morvanel --undo-f f|-o filenames|family.txt|folder"
  "morvanel -z f.undo -||-s|--save-broken=|-l|--list="
  "morvanel -zf.undo -||-s|--save-broken=|-l|--list="
  "morvanel -z f.undo --s|-o nospace|--save-broken="
  "morvanel -s |-o filenames|-paf|family.txt|folder|old undo.mvu|pipe|short.mvu|split.mvu|undo.mvu"
  "morvanel --save-broken=f|-o filenames|family.txt|folder"
  "morvanel --save f|-o filenames|family.txt|folder"
  "morvanel -nsf|"
  "morvanel -s f.txt -||-n|--dry-run|-z|--undo-file=|-l|--list="
  "morvanel -s f.txt -s|"
  "morvanel -ns f.txt -||-l|--list="
  "morvanel -z f.undo -s f.txt -||-l|--list="
  "morvanel -u undo.mvu -s |"
  # -l takes any file, goes where -s goes, and before the directory.
  "morvanel -l |-o filenames|-paf|family.txt|folder|old undo.mvu|pipe|short.mvu|split.mvu|undo.mvu"
  "morvanel --list=f|-o filenames|family.txt|folder"
  "morvanel --li f|-o filenames|family.txt|folder"
  "morvanel -nlf|"
  "morvanel -l f.txt |-o filenames|-paf|folder"
  "morvanel -nl f.txt |-o filenames|-paf|folder"
  "morvanel -z f.undo -l f.txt |-o filenames|-paf|folder"
  "morvanel -l f.txt -||-n|--dry-run|-z|--undo-file=|-s|--save-broken="
  "morvanel -l f.txt -l|"
  "morvanel -z f.undo -s f.txt -l f.txt -|"
  "morvanel -u undo.mvu -l |"
  "morvanel --undo=undo.mvu --l|"
  "morvanel folder -l f.txt |"
  "morvanel -u |-o filenames|-paf|folder|old undo.mvu|undo.mvu"
  "morvanel --undo=|-o filenames|-paf|folder|old undo.mvu|undo.mvu"
  "morvanel -nu |-o filenames|-paf|folder|old undo.mvu|undo.mvu"
  "morvanel -u fo|-o filenames|folder"
  "morvanel --undo folder/|-o filenames|folder/kept.mvu"
  "morvanel -u ~/dir/|-o filenames|~/dir/-paf|~/dir/folder|~/dir/old undo.mvu|~/dir/undo.mvu"
  "morvanel -u s|-o filenames|short.mvu|split.mvu"
  "morvanel -u f|-o filenames|family.txt|folder"
  "morvanel -u undo.mvu ||-n|--dry-run"
  "morvanel -u 'old undo.mvu' --||--dry-run"
  "morvanel --undo=undo.mvu -n |"
  "morvanel -n -||-u|--undo=|-s|--save-broken=|-l|--list="
  "morvanel --dry -||-u|--undo=|-s|--save-broken=|-l|--list="
  "morvanel -n --u|-o nospace|--undo="
  "morvanel -n -u undo.mvu |"
  "morvanel --help |"
  "morvanel --version -|"
  "morvanel -n -n -|"
  "morvanel --un -|"
  "morvanel --dry-run=|"
  "morvanel --undo= -|"
  "morvanel undo.mvu -|"
  "morvanel u|"
)

# Splits LINE into COMP_WORDS as bash does: at blanks outside quotes, and a run of '=' (one of
# COMP_WORDBREAKS) made a word of its own; a blank at the end begins an empty word.
cat >"$scratch/run.sh" <<'EOF'
split_line() {
  local line=$1 word="" quote="" c i
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ $quote ]]; then
      [[ $c == "$quote" ]] && quote=""
    elif [[ $c == [\'\"] ]]; then
      quote=$c
    elif [[ $c == ' ' ]]; then
      [[ $word ]] && COMP_WORDS+=("$word") word=""
      continue
    elif [[ $c == = && $word != *= || $c != = && $word == *= ]]; then
      [[ $word ]] && COMP_WORDS+=("$word") word=""
    fi
    word+=$c
  done
  COMP_WORDS+=("$word")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
}
# What compopt is asked for: the completion is called here outside readline, where the builtin
# refuses to run.
compopt() {
  local IFS=' '
  asked+=("$*")
}

[[ $1 ]] && source "$1"
source "$2"
shift 2
for line in "$@"; do
  split_line "$line"
  COMPREPLY=() asked=()
  _comp_cmd_morvanel morvanel "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s|' "$line" "${asked[*]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' '|'
  echo
done
EOF

expected=$scratch/expected
for case in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$case"
  printf '%s|' "${fields[0]}" "${fields[1]-}"
  [ ${#fields[@]} -le 2 ] || printf '%s\n' "${fields[@]:2}" | LC_ALL=C sort | tr '\n' '|'
  echo
done >"$expected"

modes=(alone)
if [ -n "$library" ] && [ -f "$library" ]; then
  modes=(library alone)
else
  echo "completion: no bash-completion library; the completion is tried alone"
fi
failures=0
for mode in "${modes[@]}"; do
  with=""
  [ "$mode" = alone ] || with=$library
  # A completion that opened the FIFO would wait there: the timeout ends it as a failure.
  status=0
  (cd "$dir" && timeout 20 env -i PATH="$PATH" HOME="$scratch" \
    bash --norc --noprofile "$scratch/run.sh" "$with" "$source_dir/completion/morvanel" \
    "${cases[@]%%|*}") >"$scratch/actual" 2>"$scratch/errors" || status=$?
  if [ "$status" -eq 124 ]; then
    echo "completion ($mode): still running after 20 s (a file such as the FIFO opened?)"
    failures=$((failures + 1))
    continue
  elif [ "$status" -ne 0 ]; then
    echo "completion ($mode): the run failed ($status): $(cat "$scratch/errors")"
    failures=$((failures + 1))
    continue
  fi
  if [ -s "$scratch/errors" ]; then
    echo "completion ($mode): written to the standard error: $(cat "$scratch/errors")"
    failures=$((failures + 1))
  fi
  if ! diff "$expected" "$scratch/actual" >"$scratch/diff"; then
    echo "completion ($mode): LINE|OPTIONS|REPLY... expected (<) and offered (>):"
    grep '^[<>]' "$scratch/diff"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "completion: ${#cases[@]} command lines completed as expected (${modes[*]})"
