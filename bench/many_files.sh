#!/usr/bin/env bash
# vexo on many small files and on one large file, beside the tools a user
# would compare it with, timed round-robin in one run with a `sync` before
# each command:
#   - FILES files of FILE_KIB KiB in one folder: `vexo encrypt -r` and
#     `vexo decrypt -r` (one run each) against `cp -r SRC DST && sync -f DST`;
#   - one file of BIG_MIB MiB: `vexo encrypt` and `vexo decrypt` against
#     `cp FILE COPY && sync COPY`, `openssl enc -aes-256-ecb` and `age` with
#     an X25519 recipient, both ways (age is left out when not installed);
#   - MANY files of 1 KiB in one `vexo encrypt -r` run: its peak RSS.
# Prints the median wall time of each command, the ratios, and the cipher
# engine. Builds nothing: give it the vexo binary of a Release build.
#
#   bench/many_files.sh PATH/TO/vexo [ROUNDS] [FOLDER]
#
# ROUNDS defaults to 5. FOLDER (the base folder and the files of the run)
# defaults to a fresh temporary folder; whatever the run made is removed.
# Sizes: FILES=1000 FILE_KIB=4 BIG_MIB=256 MANY=100000 in the environment
# (MANY=0 or BIG_MIB=0 leaves that part out). Needs GNU time and openssl.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1" ]]; then
  echo "usage: $0 PATH/TO/vexo [ROUNDS] [FOLDER]" >&2
  exit 2
fi
vexo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-5}
files=${FILES:-1000}
file_kib=${FILE_KIB:-4}
big_mib=${BIG_MIB:-256}
many=${MANY:-100000}
for n in "$rounds" "$files" "$file_kib"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "ROUNDS, FILES and FILE_KIB must be positive whole numbers" >&2; exit 2; }
done
for n in "$big_mib" "$many"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "BIG_MIB and MANY must be whole numbers" >&2; exit 2; }
done
for tool in /usr/bin/time openssl; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install time openssl)" >&2; exit 2; }
done
have_age=0
if command -v age >/dev/null && command -v age-keygen >/dev/null; then have_age=1; fi

if [[ -n ${3:-} ]]; then
  mkdir -p "$3"
  folder=$(mktemp -d "$(cd "$3" && pwd)/many_files.XXXXXX")
else
  folder=$(mktemp -d)
fi
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/base"
export VEXOSAFE=$folder/base/
key=BenchKey1
hexkey=$(printf '%s' "$key" | od -An -tx1 | tr -d ' \n')
hexkey=$hexkey$(printf '30%.0s' $(seq $((32 - ${#key}))))

# Wall time in seconds of one command, after a sync; the peak RSS (KiB) of
# the last command run goes to $folder/rss.
timed() {
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$folder/rss" "$@" >/dev/null
  local end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

declare -A times
add() { times[$1]+="$2 "; }

# ---------------------------------------------------------- small files
plain=$folder/plain
enc=$folder/enc
mkdir -p "$plain" "$enc"
head -c $((files * file_kib * 1024)) /dev/urandom | split -b $((file_kib * 1024)) -a 6 -d - "$plain/f"
printf '%s\n' "$key" | "$vexo" encrypt -q --key-stdin -r "$plain"
mv "$plain"/*.vxo "$enc"/

small_peak=0
for ((r = 1; r <= rounds; r++)); do
  add small_encrypt "$(printf '%s\n' "$key" | timed "$vexo" encrypt -q --key-stdin -r "$plain")"
  small_peak=$(cat "$folder/rss")
  find "$plain" -name '*.vxo' -delete
  add small_decrypt "$(printf '%s\n' "$key" | timed "$vexo" decrypt -q --key-stdin -r "$enc")"
  find "$enc" -type f ! -name '*.vxo' -delete
  add small_cp "$(timed sh -c 'cp -r "$1" "$2" && sync -f "$2"' sh "$plain" "$folder/copy")"
  rm -rf "$folder/copy"
done
rm -rf "$plain" "$enc"

# ------------------------------------------------------------- one file
if ((big_mib > 0)); then
  big=$folder/big.bin
  head -c "$((big_mib * 1024 * 1024))" /dev/urandom >"$big"
  if ((have_age)); then
    age-keygen -o "$folder/age.key" 2>/dev/null
    recipient=$(age-keygen -y "$folder/age.key")
  fi
  for ((r = 1; r <= rounds; r++)); do
    rm -f "$big.vxo" "$folder/out.bin" "$folder/copy.bin" "$folder/ossl.enc" "$folder/ossl.out" "$folder/age.enc" \
      "$folder/age.out"
    add big_encrypt "$(printf '%s\n' "$key" | timed "$vexo" encrypt -q --key-stdin "$big")"
    add big_decrypt "$(printf '%s\n' "$key" | timed "$vexo" decrypt -q --key-stdin -o "$folder/out.bin" "$big.vxo")"
    add big_cp "$(timed sh -c 'cp "$1" "$2" && sync "$2"' sh "$big" "$folder/copy.bin")"
    add ossl_encrypt "$(timed openssl enc -aes-256-ecb -nosalt -K "$hexkey" -in "$big" -out "$folder/ossl.enc")"
    add ossl_decrypt "$(timed openssl enc -d -aes-256-ecb -nosalt -K "$hexkey" -in "$folder/ossl.enc" -out "$folder/ossl.out")"
    if ((have_age)); then
      add age_encrypt "$(timed age -r "$recipient" -o "$folder/age.enc" "$big")"
      add age_decrypt "$(timed age -d -i "$folder/age.key" -o "$folder/age.out" "$folder/age.enc")"
    fi
    cmp -s "$big" "$folder/out.bin" || { echo "the decrypted file differs from the original" >&2; exit 1; }
  done
  rm -f "$folder"/*.bin "$folder"/*.vxo "$folder"/*.enc "$folder"/*.out
fi

# ------------------------------------------------- many files, memory
many_peak=0
many_time=0
if ((many > 0)); then
  mkdir -p "$folder/many"
  # Files in folders of 1000, as a real tree has them.
  for ((d = 0; d * 1000 < many; d++)); do
    n=$((many - d * 1000 < 1000 ? many - d * 1000 : 1000))
    mkdir -p "$folder/many/d$d"
    head -c $((n * 1024)) /dev/urandom | split -b 1024 -a 3 -d - "$folder/many/d$d/f"
  done
  many_time=$(printf '%s\n' "$key" | timed "$vexo" encrypt -q --key-stdin -r "$folder/many")
  many_peak=$(cat "$folder/rss")
  got=$(find "$folder/many" -name '*.vxo' | wc -l)
  ((got == many)) || { echo "$got of $many files were encrypted" >&2; exit 1; }
  rm -rf "$folder/many"
fi

# ---------------------------------------------------------------- report
engine=$("$vexo" --version | sed -n 's/^cipher engine: //p')
echo "vexo, many files and one file: ${rounds} rounds round-robin, a sync before each command, median wall time; engine: ${engine:-?}"
for k in "${!times[@]}"; do declare "med_$k=$(median <<<"${times[$k]}")"; done
printf '  %s files of %s KiB: encrypt -r %.3f s, decrypt -r %.3f s, cp -r + sync -f %.3f s\n' "$files" "$file_kib" \
  "$med_small_encrypt" "$med_small_decrypt" "$med_small_cp"
printf '    encrypt %sx, decrypt %sx the durable copy; peak RSS %.1f MiB\n' "$(ratio "$med_small_encrypt" "$med_small_cp")" \
  "$(ratio "$med_small_decrypt" "$med_small_cp")" "$(awk -v k="$small_peak" 'BEGIN { print k / 1024 }')"
if ((big_mib > 0)); then
  printf '  %s MiB, one file: encrypt %.3f s, decrypt %.3f s, cp + sync %.3f s, openssl %.3f s / %.3f s' "$big_mib" \
    "$med_big_encrypt" "$med_big_decrypt" "$med_big_cp" "$med_ossl_encrypt" "$med_ossl_decrypt"
  if ((have_age)); then printf ', age %.3f s / %.3f s' "$med_age_encrypt" "$med_age_decrypt"; fi
  printf '\n    encrypt %sx cp+sync, %sx openssl' "$(ratio "$med_big_encrypt" "$med_big_cp")" \
    "$(ratio "$med_big_encrypt" "$med_ossl_encrypt")"
  if ((have_age)); then printf ', %sx age' "$(ratio "$med_big_encrypt" "$med_age_encrypt")"; fi
  printf '; decrypt %sx cp+sync, %sx openssl' "$(ratio "$med_big_decrypt" "$med_big_cp")" \
    "$(ratio "$med_big_decrypt" "$med_ossl_decrypt")"
  if ((have_age)); then printf ', %sx age' "$(ratio "$med_big_decrypt" "$med_age_decrypt")"; fi
  printf '\n'
  ((have_age)) || echo "    (age is not installed: left out)"
fi
if ((many > 0)); then
  printf '  %s files of 1 KiB, one encrypt -r: %.1f s, peak RSS %.1f MiB\n' "$many" "$many_time" \
    "$(awk -v k="$many_peak" 'BEGIN { print k / 1024 }')"
fi
