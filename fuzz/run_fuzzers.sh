#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, each on a working copy of
# its committed seed corpus, and fails on the first finding (the input is kept as an artifact).
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=${1:?build dir}
seconds=${2:?seconds per target}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  work="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts"
  mkdir -p "$work" "$artifacts"
  opts=(-max_total_time="$seconds" -max_len=2048 -timeout=20 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [ -f "$here/$name.dict" ] && opts+=(-dict="$here/$name.dict")
  log="$build/fuzz-$name.log"
  echo "== $name: ${seconds}s"
  if ! "$exe" "${opts[@]}" "$work" "$here/corpus/$name" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$name: FINDING (see $artifacts)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "$name: $runs executions, $(ls "$work" | wc -l) inputs in the working corpus," \
       "$(ls "$here/corpus/$name" | wc -l) seeds, no finding"
done
