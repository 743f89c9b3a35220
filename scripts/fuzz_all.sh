#!/usr/bin/env bash
# Runs every libFuzzer target side by side for a fixed time, as many at once
# as there are cores, in the clang tree that scripts/sanitize.sh built with
# the fuzzers' coverage (QUIB_FUZZ=ON). A crash, a sanitizer's report, a
# timeout or running out of memory fails the run, which then prints each
# failing target's report and where its reproducer was kept.
# Usage: scripts/fuzz_all.sh [SECONDS]   (each target's time; 60 by default)
case ${1:-} in -h | --help) sed -n '1{/^#!/d};/^#/!q;s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${QUIB_SANITIZE_BUILD_DIR:-$top/build-sanitize}
jobs=${QUIB_FUZZ_JOBS:-$(nproc)}
source "$top/scripts/fuzz-seeds.sh"
if ! grep -qx 'QUIB_FUZZ:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "$build is no clang tree with the fuzzers' coverage: run scripts/sanitize.sh --build-only first" >&2
  exit 2
fi
work=$build/fuzz-runs
rm -rf "$work"
mkdir -p "$work"
mapfile -t targets < <(for f in "$top"/Fuzz/*.cpp; do basename "$f" .cpp; done)
export ASAN_OPTIONS=halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# One target: its seeds, then its run; the status lands beside its log.
fuzzOne() {
  local target=$1 dir=$work/$1 maxlen status
  mkdir -p "$dir/corpus" "$dir/findings"
  if ! fuzz_seeds "$target" "$dir/corpus" 2>"$dir/log"; then
    echo 2 >"$dir/status"
    return
  fi
  "$build/$target" -max_len="$maxlen" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >>"$dir/log" 2>&1
  status=$?
  echo "$status" >"$dir/status"
}

started=$SECONDS
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  fuzzOne "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  dir=$work/$target
  status=$(cat "$dir/status" 2>/dev/null || echo "none")
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1)
  if [ "$status" = 0 ] && [ -n "$done_line" ]; then
    printf '%-24s %s\n' "$target" "$(sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+/\1 runs, /; s/[[:space:]]+(lim|exec\/s|rss):.*$//' <<<"$done_line")"
    continue
  fi
  failed=$((failed + 1))
  echo "---- $target failed (status $status); its report:"
  tail -n 80 "$dir/log"
  for finding in "$dir"/findings/*; do
    [ -f "$finding" ] || continue
    echo "reproducer: $finding ($(stat -c %s "$finding") bytes; run $build/$target $finding)"
    # The bytes themselves too, so the log alone reproduces a small one.
    [ "$(stat -c %s "$finding")" -le 4096 ] && echo "base64: $(base64 -w 0 "$finding")"
  done
done
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, $jobs at once, $((SECONDS - started)) s; $failed failed"
[ "$failed" -eq 0 ]
