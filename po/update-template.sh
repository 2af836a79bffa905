#!/usr/bin/env bash
# Makes the template (vexosafe.pot) from the files POTFILES names, then
# merges it into every translation named in LINGUAS. Run from anywhere:
#   po/update-template.sh [OUTPUT.pot]
# With OUTPUT the template is written there and no translation is touched
# (the check uses this to see that the template is current).
set -euo pipefail
# The message boxes break their lines with \r\n on purpose: gettext's warning
# about "\r" in a message is left out of the output.
exec 2> >(grep -v "should not contain the '\\\\r' escape sequence" >&2)
po=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$po")
out=${1:-$po/vexosafe.pot}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$top"
# Desktop entries and the file managers' action files are key files; the
# XML files are read by the rules gettext ships for them (AppStream, MIME).
# Lines of POTFILES may be patterns (src/*/*.cpp); they are expanded sorted.
mapfile -t patterns < <(grep -v '^#' "$po/POTFILES" | grep .)
files=()
for p in "${patterns[@]}"; do
  # shellcheck disable=SC2206
  matched=($p)
  files+=("${matched[@]}")
done
keyfiles=() xml=() sources=() helps=()
for f in "${files[@]}"; do
  case $f in
    *.desktop | *.nemo_action) keyfiles+=("$f") ;;
    *.xml) xml+=("$f") ;;
    *.cpp | *.h) sources+=("$f") ;;
    *.txt) helps+=("$f") ;;
    *) echo "no rule for $f" >&2; exit 1 ;;
  esac
done
common=(--from-code=UTF-8 --package-name=vexosafe --msgid-bugs-address=https://vexosafe.org/ --no-wrap)
xgettext "${common[@]}" -L Desktop -o "$work/keyfiles.pot" "${keyfiles[@]}"
xgettext "${common[@]}" -o "$work/xml.pot" "${xml[@]}"
# The programs' texts: _() and N_() mark them, NTr() chooses by a number,
# Fill() fills "%s" in a translated pattern. Locations name the file only, so
# moving a line leaves the template as it is.
xgettext "${common[@]}" -L C++ --keyword=_ --keyword=N_ --keyword=NTr:1,2 --flag=Fill:1:c-format \
  --add-comments=TRANSLATORS: --add-location=file -o "$work/sources.pot" "${sources[@]}"
# The Mini Help texts, one message per paragraph (lines between blank lines),
# as the program looks them up when it shows a help file.
"$po/help-paragraphs.awk" "${helps[@]}" > "$work/helps.pot"
msgcat --use-first --no-wrap -o "$work/all.pot" "$work/keyfiles.pot" "$work/xml.pot" \
  $([[ -f $work/sources.pot ]] && echo "$work/sources.pot") "$work/helps.pot"
# The creation date changes at every run: it is left out, so the template
# changes only when a message does.
grep -v '^"POT-Creation-Date: ' "$work/all.pot" > "$out"
[[ $# -gt 0 ]] && exit 0
while read -r lang; do
  [[ -n $lang ]] || continue
  msgmerge --quiet --update --backup=none --no-wrap "$po/$lang.po" "$out"
done < "$po/LINGUAS"
