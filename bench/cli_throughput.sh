#!/usr/bin/env bash
# Whole-process throughput of the vexo command: generates a file, times
# `vexo encrypt` and `vexo decrypt` of it (wall time of each process, start-up
# included), checks that the bytes came back, and prints MB/s (1 MB = 10^6
# bytes) for each direction. Builds nothing: give it the vexo binary of a
# Release build.
#
#   bench/cli_throughput.sh PATH/TO/vexo [SIZE_MB] [FOLDER]
#
# SIZE_MB defaults to 1000 (1 GB); FOLDER (the base folder and the three
# files of the run) defaults to a fresh temporary folder, removed afterwards.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1" ]]; then
  echo "usage: $0 PATH/TO/vexo [SIZE_MB] [FOLDER]" >&2
  exit 2
fi
vexo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
size_mb=${2:-1000}
if ! [[ $size_mb =~ ^[1-9][0-9]*$ ]]; then
  echo "SIZE_MB must be a positive whole number" >&2
  exit 2
fi
if [[ -n ${3:-} ]]; then
  folder=$(cd "$3" && pwd)
else
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi

plain=$folder/cli_bench.bin
mkdir -p "$folder/base"
export VEXOSAFE=$folder/base/
rm -f "$plain" "$plain.vxo" "$plain.orig"

echo "vexo throughput, ${size_mb} MB, in ${folder}"
# Pseudo-random bytes: the cipher's speed does not depend on them, but no
# block should repeat.
head -c "$((size_mb * 1000 * 1000))" /dev/urandom >"$plain.orig"
cp "$plain.orig" "$plain"

now() { date +%s.%N; }
report() {  # direction seconds
  awk -v d="$1" -v s="$2" -v mb="$size_mb" 'BEGIN { printf "%s: %.2f s, %.2f MB/s\n", d, s, mb / s }'
}

key=BenchKey1
start=$(now)
printf '%s\n' "$key" | "$vexo" encrypt -q --key-stdin "$plain"
encrypt_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
rm -f "$plain"

start=$(now)
printf '%s\n' "$key" | "$vexo" decrypt -q --key-stdin "$plain.vxo"
decrypt_s=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')

if ! cmp -s "$plain" "$plain.orig"; then
  echo "the decrypted file differs from the original" >&2
  exit 1
fi
report encrypt "$encrypt_s"
report decrypt "$decrypt_s"
rm -f "$plain" "$plain.vxo" "$plain.orig"
