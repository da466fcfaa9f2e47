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

# The tests that install write the build's manifests: keep those of a real install in the
# scratch folder and put them back at exit (call after make_scratch).
keep_manifests() {
  local build=$1 name
  for name in install_manifest.txt uninstall_manifest.txt; do
    if [ -f "$build/$name" ]; then cp "$build/$name" "$scratch/kept-$name"; fi
  done
  trap 'for name in install_manifest.txt uninstall_manifest.txt; do
          if [ -f "$scratch/kept-$name" ]; then mv "$scratch/kept-$name" "'"$build"'/$name"
          else rm -f "'"$build"'/$name"; fi
        done
        rm -rf "$scratch"' EXIT
}

# Every file an install lays out, relative to the prefix, in C order.
installed_files() {
  local libdir source doc=share/doc/plug-cut-comments
  libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$1/CMakeCache.txt")
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:[A-Z]*=//p' "$1/CMakeCache.txt")
  {
    printf '%s\n' bin/cutcomments "$libdir/plug_cut_comments/libplug_cut_comments.so" \
      share/bash-completion/completions/cutcomments share/man/man1/cutcomments.1.gz \
      $doc/README.md $doc/copyright $doc/changelog.gz
    (cd "$source" && printf "$doc/%s\n" docs/*.md)
  } | LC_ALL=C sort
}

# Each option PROGRAM --help lists in its items (lines indented by four that start with a
# dash and no blank), one a line: "-r", "--recursive", "--ext"...
help_options() {
  "$1" --help | grep -E '^    -[^ ]' | sed -E 's/^    //; s/  .*//' |
    grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[ ,]+//'
}
