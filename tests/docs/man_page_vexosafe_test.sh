#!/usr/bin/env bash
# The window program's manual page formats without a single warning from
# groff, carries the project's version, and names what a user of vexosafe
# needs: the -ftd= switch and plain files, every variable the program reads,
# the base folder's files and the vexo command.
#   man_page_vexosafe_test.sh PAGE VERSION
set -euo pipefail
page=$1 version=$2

command -v groff >/dev/null || { echo "groff is missing (Debian package groff-base)" >&2; exit 1; }
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
if ! groff -man -Tutf8 -ww -z "$page" 2>"$warnings" || [[ -s $warnings ]]; then
  echo "groff complains about $page:" >&2
  cat "$warnings" >&2
  exit 1
fi
grep -q "^\.TH VEXOSAFE 1 .* \"VexoSafe $version\" " "$page" || { echo "the page is not of version $version" >&2; exit 1; }

text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
fail=0
for phrase in "vexosafe -ftd=FILE.vxo" "[--] FILE..." "ARGUMENTS" "FILE.vxo as ORIGINAL" \
              "Key dialog opens" "Encrypt With VexoSafe" "Decrypt With VexoSafe" \
              VEXOSAFE VEXOSAFE_MASTER_KEY VEXO_CIPHER_ENGINE XDG_DATA_HOME \
              "base/settings/" "base/keys/NICK.key" "base/log/" "/usr/share/vexosafe/help/" "vexo(1)" \
              "--simple" "--classic" "Use The Simple Window"; do
  if [[ $text != *"$phrase"* ]]; then
    echo "the manual page does not mention: $phrase" >&2
    fail=1
  fi
done
((fail == 0)) || exit 1
echo "manual page ok"
