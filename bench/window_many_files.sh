#!/usr/bin/env bash
# The window against vexo on many small files, side by side in one run:
# FILES files of 4 KiB given on vexosafe's command line, the key typed in
# the Key dialog, timed from the key's OK to the batch's summary
# (bench_window, under Qt's offscreen platform unless QT_QPA_PLATFORM says
# otherwise), the same in the simple window (the key typed twice, from
# Enter to its result line), and `vexo encrypt` of the same files. Prints
# the median of each over ROUNDS rounds and the ratios.
#
#   bench/window_many_files.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a Release build configured with -DVEXO_BUILD_BENCH=ON and
# with bench_window and vexo built. FILES defaults to 1000.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1/bench/bench_window" || ! -x "$1/src/cli/vexo" ]]; then
  echo "usage: $0 BUILD_DIR [ROUNDS] (with bench_window and vexo built)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
rounds=${2:-5}
files=${FILES:-1000}
[[ $rounds =~ ^[1-9][0-9]*$ && $files =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS and FILES must be positive" >&2; exit 2; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/base" "$folder/files"
export VEXOSAFE=$folder/base/
key=BenchKey1
head -c $((files * 4096)) /dev/urandom | split -b 4096 -a 6 -d - "$folder/files/f"
mapfile -t list < <(find "$folder/files" -type f | sort)

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
window_times=()
simple_times=()
vexo_times=()
for ((r = 1; r <= rounds; r++)); do
  find "$folder/files" -name '*.vxo' -delete
  sync
  window_times+=("$("$build/bench/bench_window" "$folder/base/" "$key" "${list[@]}" 2>/dev/null)")
  find "$folder/files" -name '*.vxo' -delete
  sync
  simple_times+=("$("$build/bench/bench_window" --simple "$folder/base/" "$key" "${list[@]}" 2>/dev/null)")
  find "$folder/files" -name '*.vxo' -delete
  sync
  start=$EPOCHREALTIME
  printf '%s\n' "$key" | "$build/src/cli/vexo" encrypt -q --key-stdin "${list[@]}"
  end=$EPOCHREALTIME
  vexo_times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
done
window=$(printf '%s\n' "${window_times[@]}" | median)
simple=$(printf '%s\n' "${simple_times[@]}" | median)
cli=$(printf '%s\n' "${vexo_times[@]}" | median)
echo "window against vexo, $files files of 4 KiB, $rounds rounds, median wall time"
awk -v w="$window" -v c="$cli" 'BEGIN { printf "  window (key OK to summary) %.3f s, vexo encrypt %.3f s: %.2fx\n", w, c, (c > 0 ? w / c : 0) }'
awk -v w="$simple" -v c="$cli" 'BEGIN { printf "  simple window (Enter to result) %.3f s: %.2fx\n", w, (c > 0 ? w / c : 0) }'
