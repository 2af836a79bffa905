#!/usr/bin/env bash
# The manual page formats without a single warning from groff, and names every
# command, option and exit code that vexo's own help texts name.
#   man_page_test.sh PAGE VEXO
set -euo pipefail
page=$1 vexo=$2
here=$(cd "$(dirname "$0")" && pwd)

command -v groff >/dev/null || { echo "groff is missing (Debian package groff-base)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/base"
# shellcheck source=SCRIPTDIR/help_options.sh
source "$here/help_options.sh"

# -ww turns every warning on; groff reports them on standard error and still
# exits with 0.
if ! groff -man -Tutf8 -ww -z "$page" 2>"$scratch/warnings" || [[ -s $scratch/warnings ]]; then
  echo "groff complains about $page:" >&2
  cat "$scratch/warnings" >&2
  exit 1
fi

# The page as a reader sees it, plain, on one line.
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
fail=0
expect() {
  if [[ $text != *"$1"* ]]; then
    echo "the manual page does not mention: $1" >&2
    fail=1
  fi
}

expect "vexo --version"
mapfile -t commands < <(vexo_commands "$vexo")
((${#commands[@]} >= 4)) || { echo "no command list in vexo --help" >&2; exit 1; }
for command in "${commands[@]}"; do
  expect "vexo $command"
done
for command in encrypt decrypt; do
  mapfile -t options < <(vexo_table_options "$vexo" "$command")
  ((${#options[@]} >= 1)) || { echo "no option table in vexo $command --help" >&2; exit 1; }
  for option in "${options[@]}"; do expect " $option"; done
done
for action in save delete show; do
  mapfile -t options < <(vexo_keys_options "$vexo" "$action")
  ((${#options[@]} >= 1)) || { echo "no options for keys $action in vexo keys --help" >&2; exit 1; }
  # The synopsis line of the action.
  usage=${text#*"vexo keys $action NICK"}
  usage=${usage%%vexo *}
  for option in "${options[@]}"; do
    [[ $usage == *" [$option]"* ]] || { echo "the synopsis of keys $action lacks $option" >&2; fail=1; }
  done
done
mapfile -t codes < <(vexo_exit_codes "$vexo")
((${#codes[@]} >= 4)) || { echo "no exit codes in vexo --help" >&2; exit 1; }
[[ $text == *"EXIT STATUS"* ]] || { echo "no EXIT STATUS section" >&2; exit 1; }
exit_section=${text#*EXIT STATUS}
exit_section=${exit_section%%ENVIRONMENT*}
for code in "${codes[@]}"; do
  [[ " $exit_section " == *" $code "* ]] || { echo "EXIT STATUS lacks $code" >&2; fail=1; }
done
# Every variable the program reads.
for variable in VEXOSAFE VEXOSAFE_MASTER_KEY VEXO_CIPHER_ENGINE XDG_DATA_HOME; do
  expect "$variable"
done
((fail == 0)) || exit 1
echo "manual page ok"
