# `cmake --install` into an empty prefix lays out exactly the installed files, the installed
# program runs from there, and the uninstall target takes every file out again.
# usage: install_layout_test.sh BUILD_DIR CMAKE
source "$(dirname "$0")/test_support.sh"
build=$1
cmake=$2
make_scratch
prefix=$scratch/prefix

keep_manifests "$build"

"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
  fail "install failed: $(cat "$scratch/install.log")"

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expected=$(installed_files "$build")
laid_out=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$laid_out" = "$expected" ] || fail "files laid out:
$laid_out
expected:
$expected"
for manifest in install_manifest.txt uninstall_manifest.txt; do
  listed=$(sed "s|^$prefix/||" "$build/$manifest" | LC_ALL=C sort)
  [ "$listed" = "$expected" ] || fail "$manifest lists:
$listed"
done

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
