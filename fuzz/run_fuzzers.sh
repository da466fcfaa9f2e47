#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, each on a working copy of
# its committed seed corpus.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
# Without JOBS each target runs in one process and the run fails on the first finding (the
# input is kept as an artifact): what CI runs. With JOBS each target runs in libFuzzer's fork
# mode on JOBS processes and goes on past findings, keeping each one as an artifact; a line
# per target gives its executions and findings, and the run fails if any target found one.
# FUZZ_TARGETS, when set, names the targets to run (separated by blanks); default all.
set -euo pipefail
build=${1:?build dir}
seconds=${2:?seconds per target}
jobs=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  targets=()
  for name in $FUZZ_TARGETS; do
    if [ ! -x "$build/fuzz/$name" ]; then
      echo "no fuzz target $name in $build/fuzz" >&2
      exit 2
    fi
    targets+=("$build/fuzz/$name")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 1
fi
if [ -n "$jobs" ] && ! [ "$jobs" -ge 1 ] 2>/dev/null; then
  echo "JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
artifacts="$build/fuzz-artifacts"
found_any=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work" "$artifacts"
  opts=(-max_total_time="$seconds" -max_len=2048 -timeout=20 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [ -f "$here/$name.dict" ] && opts+=(-dict="$here/$name.dict")
  log="$build/fuzz-$name.log"
  seeds=$(ls "$here/corpus/$name" | wc -l)
  if [ -z "$jobs" ]; then
    echo "== $name: ${seconds}s"
    if ! "$exe" "${opts[@]}" "$work" "$here/corpus/$name" >"$log" 2>&1; then
      tail -n 60 "$log" >&2
      echo "$name: FINDING (see $artifacts)" >&2
      exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: $runs executions, $(ls "$work" | wc -l) inputs in the working corpus," \
         "$seeds seeds, no finding"
    continue
  fi

  echo "== $name: ${seconds}s on $jobs processes"
  before=$(ls "$artifacts" | grep -c "^$name-" || true)
  start=$(date +%s)
  status=0
  "$exe" "${opts[@]}" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    "$work" "$here/corpus/$name" >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  # The parent's last progress line: "#RUNS: cov: ... oom/timeout/crash: O/T/C time: ...".
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
  counts=$(sed -nE 's#.*oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+).*#\1#p' <<<"$last")
  kept=$(( $(ls "$artifacts" | grep -c "^$name-" || true) - before ))
  IFS=/ read -r ooms timeouts crashes <<<"${counts:-0/0/0}"
  findings=$(( ooms + timeouts + crashes ))
  [ "$kept" -gt "$findings" ] && findings=$kept
  echo "$name: ${runs:-0} executions in ${elapsed}s on $jobs processes" \
       "($(( ${runs:-0} / (elapsed > 0 ? elapsed : 1) ))/s), $findings findings" \
       "(oom/timeout/crash ${counts:-0/0/0}; $kept inputs kept in $artifacts)," \
       "$(ls "$work" | wc -l) inputs in the working corpus, $seeds seeds"
  if [ "$status" -ne 0 ] || [ "$findings" -gt 0 ]; then
    grep -E 'ERROR|SUMMARY|engine and model part|artifact' "$log" | head -n 20 >&2 || true
    echo "$name: FINDING or failed run (exit $status; see $log and $artifacts)" >&2
    found_any=1
  fi
done
exit "$found_any"
