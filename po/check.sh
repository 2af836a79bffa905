#!/usr/bin/env bash
# Every translation compiles cleanly (msgfmt --check), has no untranslated
# or fuzzy message, and the template is current with the files it is made
# from. Exits 1 with the reason otherwise.
#   po/check.sh
set -euo pipefail
# The message boxes break their lines with \r\n on purpose: gettext's warning
# about "\r" in a message is left out of the output.
exec 2> >(grep -v "should not contain the '\\\\r' escape sequence" >&2)
po=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
"$po/update-template.sh" "$work/current.pot"
normal() { msgcat --no-location --sort-output --no-wrap "$1" | grep -v '^"POT-Creation-Date: '; }
if ! diff <(normal "$po/vexosafe.pot") <(normal "$work/current.pot") > "$work/diff"; then
  echo "po/vexosafe.pot is not current: run po/update-template.sh" >&2
  cat "$work/diff" >&2
  fail=1
fi
while read -r lang; do
  [[ -n $lang ]] || continue
  file=$po/$lang.po
  if ! stats=$(LC_ALL=C msgfmt --check --check-accelerators='&' --statistics -o /dev/null "$file" 2>&1 | grep -v "should not contain the '\\r'"); then
    echo "$lang.po: $stats" >&2
    fail=1
    continue
  fi
  if [[ $stats == *untranslated* || $stats == *fuzzy* ]]; then
    echo "$lang.po: $stats" >&2
    fail=1
  fi
  # Every message of the template is in the translation.
  if ! msgcmp "$file" "$po/vexosafe.pot" 2> "$work/cmp"; then
    echo "$lang.po lacks messages of the template:" >&2
    cat "$work/cmp" >&2
    fail=1
  fi
  echo "$lang: $stats"
done < "$po/LINGUAS"
exit $fail
