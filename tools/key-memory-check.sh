#!/usr/bin/env bash
# The key left in memory: stops vexo at its exit (exit_group) after a job
# with each cipher engine the processor has, and both windows after a batch
# (bench_window, under Qt's offscreen platform), and looks through their
# writable memory for the key as the jobs use it ('0'-extended to 64
# characters). Any copy fails. Needs gdb and an optimised build without
# sanitizers (their shadow memory cannot be read through). What is looked
# for is key A, the first 32 of the 64 characters: round key 0 of the
# cipher, and so what a vector register left behind holds.
#   tools/key-memory-check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v gdb >/dev/null || { echo "gdb is needed (apt-get install gdb)" >&2; exit 2; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/base"
export VEXOSAFE=$folder/base/ QT_QPA_PLATFORM=offscreen
# A short key: key A, '0'-extended, is found only where the program made it
# (the typed key alone, in a field or an argument, is not it).
key=Kz9Ab
printf '%s\n' "$key" >"$folder/key"
printf '%s%s' "$key" "$(printf '0%.0s' $(seq $((32 - ${#key}))))" >"$folder/needle"
export KEY_NEEDLE_FILE=$folder/needle

fail=0
# Runs PROGRAM ARGS... under gdb with standard input from the key file,
# stops it at its exit and counts the copies of the key in its memory. The
# words go to gdb's own run command, so they must hold no space; OUTPUT is
# the file the run must have made, or the check proves nothing.
scan() {
  local what=$1 output=$2 program=$3
  shift 3
  rm -f "$output"
  local out
  out=$(cd "$folder" && gdb -batch -nx -q -ex 'set pagination off' -ex 'catch syscall exit_group' \
    -ex "run $* < $folder/key" -ex "python exec(open('$here/key_memory_scan.py').read())" "$program" 2>&1) || true
  local line
  line=$(grep -m1 '^key copies: ' <<<"$out" || true)
  if [[ -z $line || ! -s $output ]]; then
    echo "$what: the job did not run to its end under gdb" >&2
    echo "$out" | tail -n 20 >&2
    fail=1
  elif [[ $line != "key copies: 0" ]]; then
    echo "$what: $line" >&2
    grep '^  ' <<<"$out" >&2 || true
    fail=1
  else
    echo "$what: no copy of the key"
  fi
}

head -c 2000000 /dev/urandom >"$folder/plain.bin"
engines=$("$build/src/cli/vexo" --version | sed -n 's/^cipher engines: //p' | tr ',' ' ')
[[ -n $engines ]] || engines="reference table aesni vaes"
for engine in $engines; do
  rm -f "$folder/plain.bin.vxo" "$folder/back.bin"
  # An engine this processor lacks is refused before any job: nothing to look for.
  if ! VEXO_CIPHER_ENGINE=$engine "$build/src/cli/vexo" encrypt --key-stdin "$folder/plain.bin" <"$folder/key" 2>/dev/null; then
    echo "$engine: not on this processor, skipped"
    continue
  fi
  cp "$folder/plain.bin.vxo" "$folder/made.vxo"
  VEXO_CIPHER_ENGINE=$engine scan "vexo encrypt ($engine)" "$folder/plain.bin.vxo" "$build/src/cli/vexo" \
    encrypt --key-stdin "$folder/plain.bin"
  VEXO_CIPHER_ENGINE=$engine scan "vexo decrypt ($engine)" "$folder/back.bin" "$build/src/cli/vexo" \
    decrypt --key-stdin -o "$folder/back.bin" "$folder/made.vxo"
done

if [[ -x $build/bench/bench_window ]]; then
  # Two files: the window takes several as one batch, after the Key dialog.
  head -c 1000 /dev/urandom >"$folder/second.bin"
  rm -f "$folder/second.bin.vxo"
  scan "the window's worker" "$folder/plain.bin.vxo" "$build/bench/bench_window" "$folder/base/" "$key" \
    "$folder/plain.bin" "$folder/second.bin"
  rm -f "$folder/plain.bin.vxo" "$folder/second.bin.vxo"
  scan "the simple window's worker" "$folder/plain.bin.vxo" "$build/bench/bench_window" --simple "$folder/base/" \
    "$key" "$folder/plain.bin" "$folder/second.bin"
else
  echo "note: bench_window is not built; the window was not looked at" >&2
fi
((fail == 0)) || exit 1
echo "key memory: 0 copies"
