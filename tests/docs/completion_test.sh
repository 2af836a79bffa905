#!/usr/bin/env bash
# The bash completion of vexo parses, offers the saved nicknames of the keys
# folder that vexo itself would use, offers files (only .vxo files to
# decrypt), and offers for each command exactly the options its --help names.
#   completion_test.sh COMPLETION VEXO
set -euo pipefail
completion=$(realpath "$1") vexo=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

bash -n "$completion" || { echo "$completion does not parse" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/base"
# shellcheck source=SCRIPTDIR/help_options.sh
source "$here/help_options.sh"

# Saved keys in three places: a base folder named by VEXOSAFE (given without
# its trailing '/'), the one under XDG_DATA_HOME, and the one under HOME.
# Beside them lie a file that is no key and a folder named like one.
mkdir -p "$scratch/named/keys" "$scratch/xdg/vexosafe/keys" "$scratch/home/.local/share/vexosafe/keys"
touch "$scratch/named/keys/home.key" "$scratch/named/keys/holiday.key" "$scratch/named/keys/work-2.key" \
      "$scratch/named/keys/notes.txt" "$scratch/xdg/vexosafe/keys/hx.key" \
      "$scratch/home/.local/share/vexosafe/keys/hh.key"
mkdir "$scratch/named/keys/hidden.key"
# Files to complete: the working folder of the completions.
mkdir -p "$scratch/work/sub"
touch "$scratch/work/a.vxo" "$scratch/work/b.txt" "$scratch/work/c d.vxo" "$scratch/work/-x.vxo"

# Completes the words given (the last one is the word being completed) in a
# clean bash and prints the candidates, sorted, on one line.
complete_words() {
  (
    cd "$scratch/work"
    # shellcheck disable=SC1090
    source "$completion"
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _vexo
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
}

fail=0
expect() {
  local want=$1 got
  shift
  got=$(complete_words "$@")
  if [[ "$got" != "$want" ]]; then
    echo "completing '$*': expected [$want], got [$got]" >&2
    fail=1
  fi
}

# The completion is registered for vexo.
registered=$(bash --norc --noprofile -c 'source "$1"; complete -p vexo' _ "$completion")
[[ $registered == *"-F _vexo "* ]] || { echo "not registered: $registered" >&2; exit 1; }

export VEXOSAFE=$scratch/named
expect "holiday home " vexo keys delete h
expect "holiday home " vexo keys show --reveal h
expect "holiday home work-2 " vexo decrypt -k ""
expect "work-2 " vexo encrypt -k w
expect "" vexo keys save h
# Shell options of the user change nothing.
(
  shopt -s failglob nullglob
  got=$(complete_words vexo keys delete h)
  [[ $got == "holiday home " ]] || { echo "with failglob and nullglob: [$got]" >&2; exit 1; }
) || fail=1
VEXOSAFE=$scratch/missing/ expect "" vexo keys delete h
unset VEXOSAFE
XDG_DATA_HOME=$scratch/xdg expect "hx " vexo keys delete h
# A relative XDG_DATA_HOME does not count.
XDG_DATA_HOME=xdg HOME=$scratch/home expect "hh " vexo keys delete h
(unset XDG_DATA_HOME; HOME=$scratch/home expect "hh " vexo keys delete h) || fail=1
export VEXOSAFE=$scratch/named/

# Commands, actions and files.
mapfile -t commands < <(vexo_commands "$vexo")
expect "$(printf '%s\n' "${commands[@]}" help | sort | tr '\n' ' ')" vexo ""
expect "--help --version -h " vexo -
expect "delete list save show " vexo keys ""
expect "-x.vxo a.vxo b.txt c d.vxo sub " vexo encrypt ""
expect "-x.vxo a.vxo c d.vxo sub " vexo decrypt -k home ""
expect "-x.vxo a.vxo c d.vxo sub " vexo decrypt --force -- ""
expect "-x.vxo a.vxo b.txt c d.vxo sub " vexo decrypt -o ""
expect "-x.vxo a.vxo b.txt c d.vxo sub " vexo info ""
expect "" vexo info a.vxo ""
expect "-x.vxo " vexo decrypt -- -

# Options: exactly those of the help texts (the completion adds "--").
for command in encrypt decrypt; do
  want=$(vexo_table_options "$vexo" "$command" | sort | tr '\n' ' ')
  [[ -n $want ]] || { echo "no options in vexo $command --help" >&2; exit 1; }
  got=$(complete_words vexo "$command" - | tr ' ' '\n' | grep -vx -- '--' | grep . | sort | tr '\n' ' ' || true)
  [[ $got == "$want" ]] || { echo "vexo $command -: expected [$want], got [$got]" >&2; fail=1; }
done
for action in save delete show; do
  want=$( (vexo_keys_options "$vexo" "$action"; printf '%s\n' -h --help) | sort | tr '\n' ' ')
  expect "$want" vexo keys "$action" NICK -
done
expect "--help -h " vexo keys list -

((fail == 0)) || exit 1
echo "bash completion ok"
