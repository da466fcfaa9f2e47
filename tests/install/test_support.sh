# Sourced by the scripts beside it.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Exits 77, which CTest counts as skipped, when COMMAND is not on PATH.
need() {
  command -v "$1" >/dev/null || { echo "skipped: $1 is not installed" >&2; exit 77; }
}

# A scratch folder removed at exit; its path is in $scratch.
make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/plugcc-install-test.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}

# Each option PROGRAM --help lists in its items (lines indented by four that start with a
# dash and no blank), one a line: "-r", "--recursive", "--ext"...
help_options() {
  "$1" --help | grep -E '^    -[^ ]' | sed -E 's/^    //; s/  .*//' |
    grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[ ,]+//'
}
