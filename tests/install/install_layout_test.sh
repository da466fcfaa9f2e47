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

expected=$(installed_files "$build")
laid_out=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$laid_out" = "$expected" ] || fail "files laid out:
$laid_out
expected:
$expected"
for manifest in install_manifest.txt uninstall_manifest.txt; do
  listed=$(grep -v '/$' "$build/$manifest" | sed "s|^$prefix/||" | LC_ALL=C sort)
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
# The prefix itself was made by the install: nothing of it is left.
[ ! -e "$prefix" ] || fail "left after uninstall: $(cd "$prefix" && find . -mindepth 1)"
# Running it again, with everything gone, is no error.
"$cmake" --build "$build" --target uninstall >/dev/null || fail "a second uninstall failed"

# Into a prefix that holds folders already, installed twice: those folders stay with what
# else they hold; the folders the first install made go.
mkdir -p "$prefix/bin" "$prefix/share/man/man1"
: >"$prefix/bin/other"
for round in 1 2; do
  "$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "install $round failed"
done
"$cmake" --build "$build" --target uninstall >/dev/null || fail "uninstall after two failed"
left=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./bin ./bin/other ./share ./share/man ./share/man/man1 " ] ||
  fail "after two installs and an uninstall, left: $left"
echo "install layout and uninstall: ok"
