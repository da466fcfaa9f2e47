# The manual page renders without a single warning, has the sections a manual page of a
# command has, and names every option that --help lists.
# usage: man_page_test.sh PROGRAM PAGE
source "$(dirname "$0")/test_support.sh"
program=$(realpath "$1")
page=$2
need groff
make_scratch

[ -s "$page" ] || fail "no manual page at $page"
groff -man -ww -z "$page" 2>"$scratch/groff.log" || fail "groff failed: $(cat "$scratch/groff.log")"
[ ! -s "$scratch/groff.log" ] || fail "groff warns: $(cat "$scratch/groff.log")"
if command -v mandoc >/dev/null; then
  mandoc -Tlint "$page" >"$scratch/mandoc.log" 2>&1 || true
  [ ! -s "$scratch/mandoc.log" ] || fail "mandoc -Tlint: $(cat "$scratch/mandoc.log")"
fi

for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES; do
  grep -qx "\.SH $section" "$page" || fail "no section $section"
done
grep -qx 'cutcomments \\- .*' "$page" || fail "the NAME line is not 'cutcomments \\- ...'"
options=$(help_options "$program")
[ -n "$options" ] || fail "--help lists no option"
# A program that verifies its results says what the verification guarantees, in a section
# of its own (the page is made from --help: a line of capitals there heads a section).
if grep -qx -- --no-verify <<<"$options"; then
  grep -qE '^\.SH .*VERIF' "$page" || fail "--help has --no-verify but no section on the verifier"
fi

# The page as a reader sees it, without overstriking, with options in plain minus signs.
LC_ALL=C groff -man -Tascii -P-cbou "$page" >"$scratch/page.txt" 2>/dev/null
for option in $options; do
  grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" "$scratch/page.txt" ||
    fail "the page lacks $option"
done
echo "manual page: ok ($(echo $options | wc -w) options)"
