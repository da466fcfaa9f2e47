# The bash completion, loaded into a bash of its own as a user's shell loads it and driven
# as readline drives it: options (those --help lists), --ext lists, file names.
# usage: completion_test.sh PROGRAM COMPLETION_SCRIPT
source "$(dirname "$0")/test_support.sh"
program=$(realpath "$1")
script=$(realpath "$2")
make_scratch
mkdir "$scratch/bin" "$scratch/work" "$scratch/work/src"
ln -s "$program" "$scratch/bin/cutcomments"
cd "$scratch/work"
touch prog.bas lib.bi notes.inc 'two words.bas' ./--odd.bas

# complete WORD... : the replies, one a line in order, for the command line WORD..., the
# last word being the one under the cursor, with the cutcomments found in $bin.
bin=$scratch/bin
complete_words() {
  PATH="$bin:$PATH" bash --norc --noprofile -c '
    source "$1"; shift
    spec=$(complete -p cutcomments) || exit 3
    function=${spec#*-F }; function=${function%% *}
    COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" cutcomments "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$script" "$@" | LC_ALL=C sort
}

expect() {
  local want=$1; shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$want" ] || fail "completing '$*': got
$got
expected
$want"
}

# Every option --help lists is offered, and nothing else.
expect "$(help_options "$program" | LC_ALL=C sort -u)" cutcomments -
expect "--check" cutcomments --ch
expect "-r" cutcomments --check -r

# --ext lists: the host language's types and the extensions in the folder, item by item.
expect ".bas
.bi
.inc" cutcomments --check --ext ''
expect ".bas
.bi" cutcomments --check --ext .b
expect ".bas,.bi
.bas,.inc" cutcomments --check --ext .bas,
expect ".bas,.inc,.bi" cutcomments --check --ext .bas,.inc,
# "--ext=LIST", which readline splits at the "=".
expect ".bas
.bi" cutcomments --check --ext = .b
expect ".bas
.bi
.inc" cutcomments --check --ext =

# File names, wherever an option does not take a value.
expect "prog.bas" cutcomments --tidy p
expect "src" cutcomments --check s
expect "two words.bas" cutcomments --check tw
expect "lib.bi" cutcomments --check --ext .bi l
# After "--", a word with a dash is a file name.
expect "--odd.bas" cutcomments --check -- --o
# The shapes of help items the option reader must take apart, from a help of its own: a
# short and a long option sharing a value, a long option with one blank before its text.
mkdir "$scratch/shapes"
cat >"$scratch/shapes/cutcomments" <<'HELP'
#!/bin/sh
cat <<'TEXT'
OPTIONS
    -j, --jobs N
                Treat N files at once.
    --no-verify Give the result unverified.
    --keep=REGEX
                Keep what matches.
    --          The end of the options.
    - a point of a list, not an option
TEXT
HELP
chmod +x "$scratch/shapes/cutcomments"
bin=$scratch/shapes
expect "--jobs
--keep
--no-verify" cutcomments --
expect "" cutcomments --check --jobs p
expect "" cutcomments --check -j p
expect "" cutcomments --check --keep = p
expect "prog.bas" cutcomments --check --no-verify p
echo "bash completion: ok"
