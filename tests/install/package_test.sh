# `make package`'s Debian package holds exactly the installed files under /usr, with the
# dependencies dpkg-shlibdeps found; and building it leaves the list that uninstall reads
# as the last real install wrote it. It has nothing for dpkg -r to leave behind.
# usage: package_test.sh BUILD_DIR CMAKE CPACK
source "$(dirname "$0")/test_support.sh"
build=$1
cmake=$2
cpack=$3
need dpkg-deb
need dpkg-shlibdeps
need file
make_scratch
keep_manifests "$build"
prefix=$scratch/prefix

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "install failed"
cp "$build/uninstall_manifest.txt" "$scratch/installed.txt"
(cd "$build" && "$cpack" -G DEB) >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
cmp -s "$build/uninstall_manifest.txt" "$scratch/installed.txt" ||
  fail "building the package changed what uninstall would take out"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
deb=$build/plug-cut-comments_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb: $(cat "$scratch/cpack.log")"
packed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./usr/||' | LC_ALL=C sort)
expected=$(installed_files "$build")
[ "$packed" = "$expected" ] || fail "the package holds:
$packed
expected:
$expected"
# No maintainer script and no configuration file: dpkg -r leaves nothing behind.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed -n 's|^\./\(..*\)|\1|p' | LC_ALL=C sort |
  tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "the package's control files: $control"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) fail "Depends lacks $library: $depends" ;;
  esac
done
echo "package: ok; Depends: $depends"
