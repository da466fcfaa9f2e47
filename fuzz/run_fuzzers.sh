#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, each on a working copy of
# its committed seed corpus.
# Usage: fuzz/run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
# Without JOBS each target runs in one process and the run fails on the first finding (the
# input is kept as an artifact): what CI runs. With JOBS each target runs in JOBS processes
# side by side on one working corpus, each taking up what the others add to it; a process
# that finds something keeps the input as an artifact and a new one starts in its place, so
# the run goes on past findings. A line per target gives its executions (every process's
# own count, added up) and findings, and the run fails if any target found one.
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
# A report's allocation and free stacks stop after a few frames: recording thirty for each of
# the engine's many small allocations cost a twentieth of the run. Replaying the input in the
# sanitizer build gives the whole stacks; ASAN_OPTIONS may still say otherwise.
export ASAN_OPTIONS="malloc_context_size=5${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
# One process's executions, from libFuzzer's final statistics (also printed at a finding),
# else from its last progress line.
executions() {
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -n 1)
  [ -n "$runs" ] || runs=$(grep -E '^#[0-9]+' "$1" | tail -n 1 | sed -E 's/^#([0-9]+).*/\1/')
  echo "${runs:-0}"
}
found_any=0
for exe in "${targets[@]}"; do
  name=$(basename "$exe")
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work" "$artifacts"
  opts=(-max_len=2048 -timeout=20 -rss_limit_mb=4096
        -print_final_stats=1 -artifact_prefix="$artifacts/$name-")
  [ -f "$here/$name.dict" ] && opts+=(-dict="$here/$name.dict")
  log="$build/fuzz-$name.log"
  seeds=$(ls "$here/corpus/$name" | wc -l)
  if [ -z "$jobs" ]; then
    echo "== $name: ${seconds}s"
    if ! "$exe" "${opts[@]}" -max_total_time="$seconds" "$work" "$here/corpus/$name" \
        >"$log" 2>&1; then
      tail -n 60 "$log" >&2
      echo "$name: FINDING (see $artifacts)" >&2
      exit 1
    fi
    echo "$name: $(executions "$log") executions, $(ls "$work" | wc -l) inputs in the" \
         "working corpus, $seeds seeds, no finding"
    continue
  fi

  # libFuzzer's fork mode gave each short-lived child a few of the largest inputs and counted
  # no execution of the children still running at the end: about half the executions a
  # second per process of processes that each run the whole time.
  echo "== $name: ${seconds}s on $jobs processes"
  logs="$build/fuzz-$name.logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  before=$(ls "$artifacts" | grep -c "^$name-" || true)
  start=$(date +%s)
  deadline=$(( start + seconds ))
  for (( worker = 1; worker <= jobs; worker++ )); do
    (
      round=0
      while left=$(( deadline - $(date +%s) )); [ "$left" -gt 0 ]; do
        round=$(( round + 1 ))
        one="$logs/$worker.$round.log"
        status=0
        "$exe" "${opts[@]}" -max_total_time="$left" "$work" "$here/corpus/$name" \
          >"$one" 2>&1 || status=$?
        echo "$status" >"$one.status"
        # A finding before the corpus was read is one of its inputs: every new process would
        # find it again at once.
        if [ "$status" -ne 0 ] && ! grep -q 'INITED' "$one"; then break; fi
      done
    ) &
  done
  wait
  elapsed=$(( $(date +%s) - start ))
  runs=0
  findings=0
  for one in "$logs"/*.log; do
    runs=$(( runs + $(executions "$one") ))
    [ "$(cat "$one.status")" -ne 0 ] && findings=$(( findings + 1 ))
  done
  cat "$logs"/*.log >"$log"
  kept=$(( $(ls "$artifacts" | grep -c "^$name-" || true) - before ))
  echo "$name: $runs executions in ${elapsed}s on $jobs processes" \
       "($(( runs / (elapsed > 0 ? elapsed : 1) ))/s), $findings findings" \
       "($kept inputs kept in $artifacts), $(ls "$work" | wc -l) inputs in the working corpus," \
       "$seeds seeds"
  if [ "$findings" -gt 0 ] || [ "$kept" -gt 0 ]; then
    grep -E 'ERROR|SUMMARY|engine and model part|artifact' "$log" | head -n 20 >&2 || true
    echo "$name: FINDING (see $logs and $artifacts)" >&2
    found_any=1
  fi
done
exit "$found_any"
