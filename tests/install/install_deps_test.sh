# tools/install-deps.sh on a made-up system: commands are stubs on PATH, files live under a
# scratch root, `id` says who runs it and `apt-get` records what it was asked. GoogleTest
# and PCRE2 are missing, as on a fresh machine.
# usage: install_deps_test.sh SCRIPT README
source "$(dirname "$0")/test_support.sh"
script=$1
readme=$2
make_scratch
bin=$scratch/bin
root=$scratch/root
mkdir -p "$bin" "$root/usr/include" "$root/usr/lib/x86_64-linux-gnu"
: >"$root/usr/lib/x86_64-linux-gnu/libgtk-x11-2.0.so.0"

stub() {  # stub NAME BODY
  printf '#!/bin/bash\nPATH=/usr/bin:/bin\n%s\n' "$2" >"$bin/$1"
  chmod +x "$bin/$1"
}
for command in cmake g++ make pkg-config xvfb-run xauth patch groff mandoc git dpkg-shlibdeps file; do
  stub "$command" 'exit 0'
done
stub id 'echo "$FAKE_UID"'
# Installs the two headers it is asked for, unless FAKE_APT_BROKEN is set.
stub apt-get 'echo "$*" >>"$APT_LOG"
[ -n "${FAKE_APT_BROKEN:-}" ] && exit 0
for package; do
  case $package in
    libgtest-dev) mkdir -p "$ROOT/usr/include/gtest"; : >"$ROOT/usr/include/gtest/gtest.h" ;;
    libpcre2-dev) : >"$ROOT/usr/include/pcre2.h" ;;
  esac
done'

# run_script UID GROUP [VAR=VALUE...]: its status, output and apt-get's log.
run_script() {
  local uid=$1 group=$2
  shift 2
  rm -rf "$root/usr/include/gtest" "$root/usr/include/pcre2.h" "$scratch/apt.log"
  : >"$scratch/apt.log"
  status=0
  env -i PATH="$bin" INSTALL_DEPS_ROOT="$root" ROOT="$root" APT_LOG="$scratch/apt.log" \
    FAKE_UID="$uid" "$@" "$BASH" "$script" "$group" >"$scratch/out" 2>"$scratch/err" ||
    status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
  apt=$(cat "$scratch/apt.log")
}

# As another user: the one line that would install them, nothing run, status 2.
run_script 1000 test
[ "$status" = 2 ] || fail "as a user: status $status; $err"
[ -z "$apt" ] || fail "as a user, apt-get ran: $apt"
grep -qxF '  sudo apt-get install libpcre2-dev libgtest-dev' <<<"$err" ||
  fail "as a user, no apt line for the missing packages: $err"
[ -z "$out" ] || fail "as a user, printed on standard output: $out"

# As root: it says what it installs, installs it, and the check passes afterwards.
run_script 0 test
[ "$status" = 0 ] || fail "as root: status $status; $err"
[ "$apt" = "update -qq
install -y -qq libpcre2-dev libgtest-dev" ] || fail "as root, apt-get was asked: $apt"
grep -qF 'installing what make test needs, as root: libpcre2-dev libgtest-dev' <<<"$out" ||
  fail "as root, it did not say what it installs: $out"
[ -f "$root/usr/include/gtest/gtest.h" ] || fail "as root, GoogleTest was not installed"

# What make run needs leaves the tests' tools out; make test names one missing.
rm "$bin/mandoc"
run_script 1000 run
grep -qxF '  sudo apt-get install libpcre2-dev libgtest-dev' <<<"$err" ||
  fail "make run asked for more than it needs: $err"
run_script 1000 test
grep -qxF '  sudo apt-get install libpcre2-dev libgtest-dev mandoc' <<<"$err" ||
  fail "make test did not name mandoc: $err"

# Packages that are still missing after apt-get are an error, named.
run_script 0 run FAKE_APT_BROKEN=1
[ "$status" = 2 ] || fail "with apt-get installing nothing: status $status"
grep -qF 'still missing after apt-get install: libpcre2-dev libgtest-dev' <<<"$err" ||
  fail "with apt-get installing nothing: $err"

# Without apt-get, even as root, it names the packages and stops.
mv "$bin/apt-get" "$scratch/apt-get"
run_script 0 run
[ "$status" = 2 ] || fail "without apt-get: status $status"
grep -qF 'there is no apt-get here' <<<"$err" || fail "without apt-get: $err"
mv "$scratch/apt-get" "$bin/apt-get"

# With everything there it is silent, and an unknown group is a usage error.
stub mandoc 'exit 0'
: >"$root/usr/include/pcre2.h"
mkdir -p "$root/usr/include/gtest" && : >"$root/usr/include/gtest/gtest.h"
status=0
out=$(env -i PATH="$bin" INSTALL_DEPS_ROOT="$root" FAKE_UID=0 "$BASH" "$script" test 2>&1) ||
  status=$?
[ "$status" = 0 ] && [ -z "$out" ] || fail "with everything there: status $status; $out"
status=0
env -i PATH="$bin" "$BASH" "$script" everything >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "an unknown group: status $status"

# On a system with nothing, the line it prints for make test is the README's.
mkdir "$scratch/bare"
mv "$bin/id" "$scratch/bare/"
status=0
out=$(env -i PATH="$scratch/bare" INSTALL_DEPS_ROOT="$scratch/bare" FAKE_UID=1000 "$BASH" \
  "$script" test 2>&1) || status=$?
[ "$status" = 2 ] || fail "on an empty system: status $status"
line=$(sed -n 's/^  \(sudo apt-get install .*\)/\1/p' <<<"$out")
grep -qxF "$line" "$readme" || fail "the README does not give the line the script prints: $line"
echo "install-deps: ok"
