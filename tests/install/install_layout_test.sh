# `cmake --install` into an empty prefix lays out exactly the installed files, the installed
# program runs from there, and the uninstall target takes every file out again.
# usage: install_layout_test.sh BUILD_DIR CMAKE
source "$(dirname "$0")/test_support.sh"
build=$1
cmake=$2
make_scratch
prefix=$scratch/prefix

# The test writes the build's install manifest: keep the one of a real install.
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then
  cp "$manifest" "$scratch/manifest.kept"
  trap 'mv "$scratch/manifest.kept" "$manifest"; rm -rf "$scratch"' EXIT
else
  trap 'rm -f "$manifest"; rm -rf "$scratch"' EXIT
fi

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  fail "install failed: $(cat "$scratch/install.log")"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expected="bin/cutcomments
$libdir/plug_cut_comments/libplug_cut_comments.so
share/bash-completion/completions/cutcomments
share/doc/plug_cut_comments/LICENSE
share/doc/plug_cut_comments/README.md
share/man/man1/cutcomments.1"
laid_out=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
listed=$(sed "s|^$prefix/||" "$manifest" | LC_ALL=C sort)
[ "$laid_out" = "$expected" ] || fail "files laid out:
$laid_out
expected:
$expected"
[ "$listed" = "$expected" ] || fail "install manifest lists:
$listed"

[ -x "$prefix/bin/cutcomments" ] || fail "bin/cutcomments is not executable"
# The installed program must not reach back into the build tree.
if readelf -d "$prefix/bin/cutcomments" | grep -qE 'RPATH|RUNPATH'; then
  fail "bin/cutcomments carries a run path"
fi
out=$(printf 'a = 1 '"'"' note\n' | "$prefix/bin/cutcomments") || fail "installed cutcomments failed"
[ "$out" = "a = 1 " ] || fail "installed cutcomments printed '$out'"

"$cmake" --build "$build" --target uninstall >"$scratch/uninstall.log" ||
  fail "uninstall failed: $(cat "$scratch/uninstall.log")"
left=$(cd "$prefix" && find . ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"
for own in "$libdir/plug_cut_comments" share/doc/plug_cut_comments; do
  [ ! -e "$prefix/$own" ] || fail "uninstall left the folder $own"
done
# Running it again, with everything gone, is no error.
"$cmake" --build "$build" --target uninstall >/dev/null || fail "a second uninstall failed"
echo "install layout and uninstall: ok"
