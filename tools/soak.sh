#!/usr/bin/env bash
# Soak test of the vexo command: ROUNDS random round trips (encrypt, then
# decrypt), with random sizes around the block and chunk edges, random keys
# (typed, or saved under a nickname), a share of the jobs interrupted with a
# signal and a share run on a full disk. After every step it checks that a
# completed output round-trips byte for byte, that a failed or interrupted
# one left nothing under its name, and that no temporary file is left.
# Then ROUNDS/4 batch rounds: a random tree of files encrypted and decrypted
# with -r (a share interrupted with a signal, a share on the full disk),
# where every output must be whole or absent and no temporary left.
#
#   tools/soak.sh PATH/TO/vexo [ROUNDS] [SEED]
#
# A full disk is a small tmpfs when this may mount one (as root), else a file
# size limit (with SIGXFSZ ignored, so writes fail as on a full disk). Prints
# one summary line; exits 1 on any loss.
set -euo pipefail

if [[ $# -lt 1 || ! -x "$1" ]]; then
  echo "usage: $0 PATH/TO/vexo [ROUNDS] [SEED]" >&2
  exit 2
fi
vexo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rounds=${2:-40}
RANDOM=${3:-$$}

work=$(mktemp -d)
small=$work/small
mkdir -p "$work/base" "$small"
mounted=0
cleanup() {
  if [[ $mounted == 1 ]]; then umount "$small" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null; then
  mounted=1
fi
export VEXOSAFE=$work/base/

chunk=$((1024 * 1024))
sizes=(0 1 31 32 33 63 64 65 1000 $((chunk - 33)) $((chunk - 1)) $chunk $((chunk + 1)) $((chunk + 31)) $((2 * chunk + 7)))

lost=0
interrupted=0
disk_full=0
completed=0
fail() {
  echo "round $round: $*" >&2
  lost=$((lost + 1))
}

random_key() {
  local alphabet=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
  local length=$((1 + RANDOM % 64)) key="" i
  for ((i = 0; i < length; i++)); do key+=${alphabet:RANDOM % 62:1}; done
  printf '%s' "$key"
}

# Nothing under an .incomplete- name may outlive a run.
check_no_leftovers() {
  if compgen -G "$1/*.incomplete-*" >/dev/null; then
    fail "temporary file left in $1: $(ls "$1" | grep incomplete- | head -n 1)"
    rm -f "$1"/*.incomplete-*
  fi
}

for ((round = 1; round <= rounds; round++)); do
  size=${sizes[RANDOM % ${#sizes[@]}]}
  # Sometimes a size off the edges too.
  if ((RANDOM % 4 == 0)); then size=$((RANDOM * 37 % (3 * chunk))); fi
  mode=$((RANDOM % 10))  # 0-1 interrupted, 2-3 full disk, the rest plain
  folder=$work
  if ((mode == 2 || mode == 3)); then
    # Larger than half the small disk: the plain file and its encrypted
    # copy cannot both fit.
    folder=$small
    size=$((700 * 1024 + RANDOM))
  fi
  plain=$folder/plain$round.bin
  head -c "$size" /dev/urandom >"$plain"
  cp "$plain" "$work/expected.bin"

  key=$(random_key)
  key_args=(--key-stdin)
  if ((RANDOM % 3 == 0)); then
    printf '%s\n' "$key" | "$vexo" keys save "soak$round" --key-stdin >/dev/null 2>&1 || fail "key not saved"
    key_args=(-k "soak$round")
  fi

  # Encrypt.
  encrypted=$plain.vxo
  status=0
  if ((mode <= 1)); then
    # Slow enough to be caught in the middle.
    printf '%s\n' "$key" | VEXO_CIPHER_ENGINE=reference "$vexo" encrypt -q "${key_args[@]}" "$plain" \
      >/dev/null 2>"$work/err" &
    pid=$!
    sleep "0.0$((RANDOM % 9 + 1))"
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
    if ((status == 130)); then
      interrupted=$((interrupted + 1))
      [[ -e $encrypted ]] && fail "interrupted encrypt left $encrypted"
      check_no_leftovers "$folder"
      rm -f "$plain"
      continue
    fi
  elif ((mode == 2 || mode == 3)) && [[ $mounted == 0 ]]; then
    (trap '' XFSZ; ulimit -f 512; printf '%s\n' "$key" | "$vexo" encrypt -q "${key_args[@]}" "$plain" \
      >/dev/null 2>"$work/err") || status=$?
  else
    printf '%s\n' "$key" | "$vexo" encrypt -q "${key_args[@]}" "$plain" >/dev/null 2>"$work/err" || status=$?
  fi
  check_no_leftovers "$folder"
  if ((status != 0)); then
    if ((mode == 2 || mode == 3)); then
      disk_full=$((disk_full + 1))
      [[ -e $encrypted ]] && fail "failed encrypt on a full disk left $encrypted"
      rm -f "$plain"
      continue
    fi
    fail "encrypt of $size bytes failed ($status): $(head -c 300 "$work/err")"
    rm -f "$plain"
    continue
  fi

  # Decrypt into a fresh name, beside the encrypted file.
  rm -f "$plain"
  status=0
  printf '%s\n' "$key" | "$vexo" decrypt -q "${key_args[@]}" -o "$plain" "$encrypted" >/dev/null 2>"$work/err" ||
    status=$?
  check_no_leftovers "$folder"
  if ((status != 0)); then
    fail "decrypt of $size bytes failed ($status): $(head -c 300 "$work/err")"
  elif ! cmp -s "$plain" "$work/expected.bin"; then
    fail "decrypt of $size bytes gave other bytes"
  else
    completed=$((completed + 1))
  fi
  rm -f "$plain" "$encrypted"
done

# Batch rounds: a tree of random files, one run each way.
batches=0
# A budget (bytes, 0 for none) keeps a tree on the small disk within it, so
# that it is the outputs that find the disk full, not the tree itself.
make_tree() {
  local top=$1 budget=${2:-0} n=$((2 + RANDOM % 40)) i dir size total=0
  mkdir -p "$top/a/b c" "$top/d"
  for ((i = 0; i < n; i++)); do
    case $((RANDOM % 3)) in 0) dir=$top ;; 1) dir="$top/a/b c" ;; *) dir=$top/d ;; esac
    size=$((RANDOM % 3 == 0 ? RANDOM * 7 : RANDOM % 100))
    if ((budget > 0 && total + size > budget)); then break; fi
    total=$((total + size))
    head -c "$size" /dev/urandom >"$dir/f $i.bin"
  done
  ln -s "f 0.bin" "$top/link" 2>/dev/null || true
}
# Every .vxo in the tree decrypts to its original, or is absent.
check_tree() {
  local top=$1 expect=$2 f
  while IFS= read -r -d '' f; do
    if [[ $f == *.incomplete-* ]]; then
      fail "temporary file left: $f"
      rm -f "$f"
    fi
  done < <(find "$top" -print0)
  if [[ -n $expect ]]; then
    while IFS= read -r -d '' f; do
      cmp -s "$f" "$expect/${f#"$top"/}" || fail "batch output differs: $f"
    done < <(find "$top" -type f ! -name '*.vxo' -print0)
  fi
}
for ((round = 1; round <= rounds / 4 + 1; round++)); do
  mode=$((RANDOM % 6))  # 0 interrupted, 1 full disk, the rest plain
  top=$work/tree$round
  budget=0
  if [[ $mode == 1 && $mounted == 1 ]]; then
    top=$small/tree$round
    budget=$((600 * 1024))  # of the 1 MiB disk: the encrypted copies cannot all fit
  fi
  make_tree "$top" "$budget"
  rm -rf "$work/expected"
  cp -a "$top" "$work/expected"
  key=$(random_key)
  status=0
  if ((mode == 0)); then
    printf '%s\n' "$key" | VEXO_CIPHER_ENGINE=reference "$vexo" encrypt -q -r --key-stdin "$top" >/dev/null 2>&1 &
    pid=$!
    sleep "0.0$((RANDOM % 9 + 1))"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || status=$?
  elif ((mode == 1)) && [[ $mounted == 0 ]]; then
    (trap '' XFSZ; ulimit -f 64; printf '%s\n' "$key" | "$vexo" encrypt -q -r --key-stdin "$top" >/dev/null 2>&1) ||
      status=$?
  else
    printf '%s\n' "$key" | "$vexo" encrypt -q -r --key-stdin "$top" >/dev/null 2>"$work/err" || status=$?
  fi
  check_tree "$top" ""
  if ((mode >= 2 && status != 0)); then fail "batch encrypt failed ($status): $(head -c 300 "$work/err")"; fi
  # Decrypt what was made, into the places of the originals.
  find "$top" -type f ! -name '*.vxo' -delete
  status=0
  printf '%s\n' "$key" | "$vexo" decrypt -q -r --key-stdin "$top" >/dev/null 2>"$work/err" || status=$?
  check_tree "$top" "$work/expected"
  if ((mode >= 2)) && ((status != 0)); then fail "batch decrypt failed ($status): $(head -c 300 "$work/err")"; fi
  if ((mode >= 2)); then
    while IFS= read -r -d '' f; do
      [[ -e $top/${f#"$work/expected"/} ]] || fail "batch lost ${f#"$work/expected"/}"
    done < <(find "$work/expected" -type f -print0)
  fi
  batches=$((batches + 1))
  rm -rf "$top"
done

echo "soak: rounds $rounds, completed $completed, interrupted $interrupted, disk-full $disk_full, batches $batches, lost: $lost"
((lost == 0))
