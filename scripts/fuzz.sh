#!/usr/bin/env bash
# fuzz.sh [BUILD_DIR [SECONDS]]: builds every libFuzzer harness in a clang
# tree with BUILD_FUZZ (AddressSanitizer and UndefinedBehaviorSanitizer, both
# ending the run at a finding), then fuzzes each for SECONDS (45 by default)
# from its committed corpus, as many at once as the machine has cores.
# Harnesses that take a stream or a file get inputs of up to 140,000 bytes,
# far past their largest seed. New inputs go to a scratch folder, never into
# the committed corpora.
#
# Any finding (a crash, a harness check, a leak, an input that runs longer
# than PER_INPUT seconds, memory past libFuzzer's bound, a run that does not
# end) fails the script; its log and its input (hex, then base64 to replay)
# are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-fuzz}
seconds=${2:-45}
# Generous: a harness's slowest input takes well under a second here.
PER_INPUT=30
STREAM_MAX_LEN=140000

CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DBUILD_FUZZ=ON -DBUILD_GUI=OFF \
  -DBUILD_WORKBENCH_LIBS=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzzers
dir=$(cd "$dir" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendrix-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# The harnesses' own files (settings, caches) stay in the scratch folder.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_DATA_HOME=$scratch/home/data \
  XDG_CACHE_HOME=$scratch/home/cache XDG_STATE_HOME=$scratch/home/state
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=print_stacktrace=1
# Qt's platform plugin keeps what it allocates at start-up until the end.
export LSAN_OPTIONS=suppressions=$root/cmake/lsan-qt-platform.supp:print_suppressions=0

# fuzz_one LINE: one harness's run, LINE as fuzzers.txt gives it; its folder
# under the scratch folder holds its log, its new inputs and its finding.
fuzz_one() {
  local name kind corpus
  IFS=$'\t' read -r name kind corpus <<<"$1"
  local out=$scratch/$name
  mkdir -p "$out/new"
  local args=(-max_total_time="$seconds" -timeout="$PER_INPUT" -print_final_stats=1
    -artifact_prefix="$out/finding-")
  if [ "$kind" = stream ]; then
    args+=(-max_len="$STREAM_MAX_LEN")
  fi
  local status=0
  # libFuzzer checks its total time only between inputs: the outer bound
  # catches a run that never comes back from one.
  timeout -k 10 $((seconds + 2 * PER_INPUT + 60)) \
    "$dir/bin/$name" "$out/new" "$corpus" "${args[@]}" >"$out/log" 2>&1 || status=$?
  echo "$status" >"$out/status"
}
export -f fuzz_one
export dir seconds scratch PER_INPUT STREAM_MAX_LEN

echo "fuzz: $(wc -l <"$dir/fuzzers.txt") harnesses, ${seconds}s each, $(nproc) at once"
xargs -d '\n' -P "$(nproc)" -n 1 bash -c 'fuzz_one "$0"' <"$dir/fuzzers.txt"

failed=0
while IFS=$'\t' read -r name kind corpus; do
  out=$scratch/$name
  status=$(cat "$out/status" 2>/dev/null || echo "none")
  summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$out/log" | tail -n 1 | sed -E 's/ +/ /g' || true)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/log")
  printf 'fuzz: %-24s status %-4s %s exec/s  %s\n' "$name" "$status" "${per_second:-?}" "$summary"
  if [ "$status" != 0 ]; then
    failed=1
    echo "---- $name: log (last 80 lines)"
    tail -n 80 "$out/log"
    for finding in "$out"/finding-*; do
      [ -e "$finding" ] || continue
      echo "---- $name: input $(basename "$finding"), $(stat -c %s "$finding") bytes (hex, first 4 KiB)"
      head -c 4096 "$finding" | od -A x -t x1z -v
      echo "---- $name: the same input whole, base64 (replay: base64 -d > input; $name input)"
      base64 -w 100 "$finding"
    done
  fi
done <"$dir/fuzzers.txt"
if [ "$failed" != 0 ]; then
  echo "fuzz: a harness found a fault (above)" >&2
  exit 1
fi
echo "fuzz: nothing found"
