#!/usr/bin/env bash
# Whole-process throughput of the vexo command beside cp and openssl on the
# same file: `vexo encrypt`, `vexo decrypt`, `cp` and
# `openssl enc -aes-256-ecb` (the same number of AES rounds per byte) are
# timed in turn, ROUNDS times, on a file that sits in the page cache. Prints
# the median wall time of each, the ratios of vexo to cp and to openssl, the
# peak resident memory of each vexo run, and the cipher engine that ran.
# Builds nothing: give it the vexo binary of a Release build.
#
# vexo flushes each output to disk before giving it its name, which cp and
# openssl do not; "cp+sync" (cp, then sync of the copy) is timed too, for a
# copy that is as durable as vexo's output.
#
#   bench/cli_throughput.sh PATH/TO/vexo [SIZE_MIB] [ROUNDS] [FOLDER]
#
# SIZE_MIB defaults to 256, ROUNDS to 3. FOLDER (the base folder and the
# files of the run) defaults to a fresh temporary folder, removed afterwards.
# Needs GNU time (/usr/bin/time) and openssl.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1" ]]; then
  echo "usage: $0 PATH/TO/vexo [SIZE_MIB] [ROUNDS] [FOLDER]" >&2
  exit 2
fi
vexo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
size_mib=${2:-256}
rounds=${3:-3}
for n in "$size_mib" "$rounds"; do
  if ! [[ $n =~ ^[1-9][0-9]*$ ]]; then
    echo "SIZE_MIB and ROUNDS must be positive whole numbers" >&2
    exit 2
  fi
done
for tool in /usr/bin/time openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install time openssl)" >&2; exit 2; }
done
if [[ -n ${4:-} ]]; then
  folder=$(cd "$4" && pwd)
else
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi

plain=$folder/cli_bench.bin
mkdir -p "$folder/base"
export VEXOSAFE=$folder/base/
key=BenchKey1
hexkey=$(printf '%s' "$key" | od -An -tx1 | tr -d ' \n')
hexkey=$hexkey$(printf '30%.0s' $(seq $((32 - ${#key}))))

head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$plain"
cat "$plain" >/dev/null  # into the page cache

# Runs a command under GNU time; prints "seconds peak_kib".
measure() {
  /usr/bin/time -f '%e %M' -o "$folder/time.txt" "$@" >/dev/null
  cat "$folder/time.txt"
}

declare -A times rss
for ((r = 1; r <= rounds; r++)); do
  rm -f "$plain.vxo" "$folder/out.bin" "$folder/copy.bin" "$folder/ossl.bin"
  read -r t m < <(printf '%s\n' "$key" | measure "$vexo" encrypt -q --key-stdin "$plain")
  times[encrypt]+="$t "; rss[encrypt]+="$m "
  read -r t m < <(printf '%s\n' "$key" | measure "$vexo" decrypt -q --key-stdin -o "$folder/out.bin" "$plain.vxo")
  times[decrypt]+="$t "; rss[decrypt]+="$m "
  read -r t m < <(measure cp "$plain" "$folder/copy.bin")
  times[cp]+="$t "
  rm -f "$folder/copy.bin"
  read -r t m < <(measure sh -c 'cp "$1" "$2" && sync "$2"' sh "$plain" "$folder/copy.bin")
  times[cp+sync]+="$t "
  read -r t m < <(measure openssl enc -aes-256-ecb -nosalt -K "$hexkey" -in "$plain" -out "$folder/ossl.bin")
  times[openssl]+="$t "
  if ! cmp -s "$plain" "$folder/out.bin"; then
    echo "the decrypted file differs from the original" >&2
    exit 1
  fi
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
max() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -n 1; }

engine=$("$vexo" --version | sed -n 's/^cipher engine: //p')
echo "vexo throughput: ${size_mib} MiB in the page cache, ${rounds} rounds, median wall time; engine: ${engine:-?}"
for k in encrypt decrypt cp cp+sync openssl; do
  t=$(median <<<"${times[$k]}")
  declare "med_${k/+/_}=$t"
  awk -v k="$k" -v t="$t" -v mib="$size_mib" 'BEGIN { printf "  %-8s %7.3f s  %8.1f MiB/s\n", k, t, (t > 0 ? mib / t : 0) }'
done
for k in encrypt decrypt; do
  t=$(eval "echo \$med_$k")
  peak=$(max <<<"${rss[$k]}")
  awk -v k="$k" -v t="$t" -v c="$med_cp" -v cs="$med_cp_sync" -v o="$med_openssl" -v p="$peak" \
    'BEGIN { printf "  vexo %-7s %5.2fx cp, %5.2fx cp+sync, %5.2fx openssl, peak RSS %.1f MiB\n", k, (c > 0 ? t / c : 0), (cs > 0 ? t / cs : 0), (o > 0 ? t / o : 0), p / 1024 }'
done
