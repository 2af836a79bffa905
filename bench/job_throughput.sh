#!/usr/bin/env bash
# Whole-file throughput of the file job: encrypts and decrypts a file through
# RunEncryptJob / RunDecryptJob and prints MB/s for each direction.
# Builds nothing: give it the bench_job binary of a Release build made with
# -DVEXO_BUILD_BENCH=ON.
#
#   bench/job_throughput.sh PATH/TO/bench_job [SIZE_MB] [FOLDER]
#
# SIZE_MB defaults to 100; FOLDER (where the three files go for the run)
# defaults to a fresh temporary folder, removed afterwards.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1" ]]; then
  echo "usage: $0 PATH/TO/bench_job [SIZE_MB] [FOLDER]" >&2
  exit 2
fi
driver=$1
size_mb=${2:-100}
if [[ -n ${3:-} ]]; then
  folder=$3
else
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi

echo "file job throughput, ${size_mb} MB, in ${folder}"
"$driver" "$folder" "$size_mb"
