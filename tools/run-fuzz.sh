#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each over
# its seed corpus plus a short fixed number of new inputs, JOBS targets at a
# time. New inputs go to a scratch folder, so the committed corpora stay as
# they are. A finding (crash, sanitizer report or broken invariant) fails the
# script; libFuzzer leaves the input as crash-* in the working folder.
#
#   tools/run-fuzz.sh            all targets, RUNS new inputs each
#   tools/run-fuzz.sh analyzer   one target
#   RUNS=100000 tools/run-fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${RUNS:-20000}"
JOBS="${JOBS:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/fuzz_*; do
    targets+=("$(basename "$corpus" | sed 's/^fuzz_//')")
  done
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVZ_FUZZ=ON -DBUILD_TESTING=OFF -DVZ_BUILD_BENCH=OFF
find build-fuzz -path '*_autogen/timestamp' -delete
# The fuzz targets and the seed writer, not the program: the other builds
# build and test that.
cmake --build build-fuzz -j "$JOBS" --target make_seeds "${targets[@]/#/fuzz_}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# fuzz_one <name>: one target over its corpus; its output goes to
# $scratch/<name>.log and its exit status to $scratch/<name>.status.
fuzz_one() {
  local name=$1 runs="$RUNS" max_len=40000 status=0
  # Whole event records and histogram-set loads are slow per input.
  case "$name" in
  analyzer | histogramload) runs=$((RUNS / 10)) ;;
  # Threads per raw file and the export's polls: about ten inputs a second.
  rawreplay) runs=$((RUNS / 100)) ;;
  esac
  # Stream seeds hold up to three 32772-byte blocks, replay seeds three records.
  case "$name" in
  streamframing) max_len=100000 ;;
  rawreplay) max_len=50000 ;;
  esac
  mkdir -p "$scratch/$name"
  echo "== fuzz_$name: corpus and $runs new inputs" >"$scratch/$name.log"
  build-fuzz/fuzz/"fuzz_$name" -runs="$runs" -max_len="$max_len" -timeout=30 -print_final_stats=1 \
    "$scratch/$name" "fuzz/corpus/fuzz_$name" >>"$scratch/$name.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$name.status"
}

# Each target is one process, mostly on one core: run JOBS of them at once.
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do
    wait -n || true
  done
  fuzz_one "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  head -n 1 "$scratch/$name.log"
  grep -E '^#[0-9]+ +DONE|number_of_executed_units|ERROR|invariant|runtime error' "$scratch/$name.log" || true
  status=$(cat "$scratch/$name.status" 2>/dev/null || echo 1)
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$scratch/$name.log"
    [ "$failed" -ne 0 ] || failed=$status
  fi
done
exit "$failed"
