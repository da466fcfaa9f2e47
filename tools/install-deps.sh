#!/usr/bin/env bash
# What a make target needs from the system, found or installed before CMake runs.
# usage: tools/install-deps.sh build|run|test|package|ci
#   build    a Release build without the tests (make install)
#   run      our own build with its tests configured (make run, make)
#   test     also what the tests run (make test)
#   package  a build and the Debian package (make package)
#   ci       all of these, and what CI adds (clang, the fuzz runtime, man, lintian)
# Finding everything, it prints nothing and exits 0. As root with apt-get it installs what
# is missing and says so; otherwise it prints the one apt-get line that would, and exits 2.
# INSTALL_DEPS_ROOT names another root for the files it looks for (to try it on a made-up
# system); the commands are looked for on PATH.
set -euo pipefail

root=${INSTALL_DEPS_ROOT:-}

# Each package with what shows it is there: a command on PATH, or a file (a glob) under
# the root. The GTK 2 library is what the real-toolkit test loads.
declare -A probe=(
  [cmake]='command cmake'
  [g++]='command g++'
  [make]='command make'
  [pkg-config]='command pkg-config'
  [libpcre2-dev]='file /usr/include/pcre2.h'
  [libgtest-dev]='file /usr/include/gtest/gtest.h'
  [xvfb]='command xvfb-run'
  [xauth]='command xauth'
  [libgtk2.0-0]='file /usr/lib/*/libgtk-x11-2.0.so.0'
  [patch]='command patch'
  [groff-base]='command groff'
  [mandoc]='command mandoc'
  [git]='command git'
  [dpkg-dev]='command dpkg-shlibdeps'
  [file]='command file'
  [clang]='command clang++'
  [libclang-rt-14-dev]='file /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a'
  [man-db]='command man'
  [lintian]='command lintian'
)

build=(cmake g++ make pkg-config libpcre2-dev)
run=("${build[@]}" libgtest-dev)
tests=(xvfb xauth libgtk2.0-0 patch groff-base mandoc git dpkg-dev file)
case ${1:-} in
  build) wanted=("${build[@]}") target='make install' ;;
  run) wanted=("${run[@]}") target='make run' ;;
  test) wanted=("${run[@]}" "${tests[@]}") target='make test' ;;
  package) wanted=("${build[@]}" dpkg-dev file) target='make package' ;;
  ci) wanted=("${run[@]}" "${tests[@]}" clang libclang-rt-14-dev man-db lintian) target=.ci/run ;;
  *)
    echo "usage: $0 build|run|test|package|ci" >&2
    exit 2
    ;;
esac

present() {
  local kind what
  read -r kind what <<<"${probe[$1]}"
  if [ "$kind" = command ]; then
    command -v "$what" >/dev/null
  else
    compgen -G "$root$what" >/dev/null
  fi
}

missing() {
  local package
  for package in "${wanted[@]}"; do
    present "$package" || printf '%s\n' "$package"
  done
}

mapfile -t need < <(missing)
[ ${#need[@]} -eq 0 ] && exit 0

line="apt-get install ${need[*]}"
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "install-deps: $target needs packages this system lacks: ${need[*]}" >&2
  if command -v apt-get >/dev/null; then
    echo "install-deps: nothing was installed; install them as root with:" >&2
  else
    echo "install-deps: there is no apt-get here; install the same with your package manager:" >&2
  fi
  echo "  sudo $line" >&2
  exit 2
fi

echo "install-deps: installing what $target needs, as root: ${need[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}"
mapfile -t still < <(missing)
if [ ${#still[@]} -gt 0 ]; then
  echo "install-deps: still missing after apt-get install: ${still[*]}" >&2
  exit 2
fi
