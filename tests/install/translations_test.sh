#!/usr/bin/env bash
# The files installed beside the program, as merged with the catalogues:
# the desktop entry, the file managers' actions and the MIME description
# carry a German, French and Spanish text for what they show, and the
# AppStream metadata a summary and description in each language; the
# English texts stay as they are.
#   translations_test.sh MERGED_FOLDER PO_FOLDER
set -euo pipefail
merged=$1 po=$2
fail=0
expect() {  # FILE TEXT
  if ! grep -qF -- "$2" "$1"; then
    echo "$(basename "$1") lacks: $2" >&2
    fail=1
  fi
}
while read -r lang; do
  [[ -n $lang ]] || continue
  expect "$merged/vexosafe.desktop" "Comment[$lang]="
  expect "$merged/vexosafe.desktop" "Keywords[$lang]="
  expect "$merged/vexosafe.desktop" "Name[$lang]="
  for action in vexosafe-encrypt.desktop vexosafe-decrypt.desktop vexosafe-encrypt.nemo_action vexosafe-decrypt.nemo_action; do
    expect "$merged/$action" "Name[$lang]="
  done
  expect "$merged/vexosafe-mime.xml" "xml:lang=\"$lang\""
  if [[ -f $merged/org.vexosafe.vexosafe.metainfo.xml ]]; then
    expect "$merged/org.vexosafe.vexosafe.metainfo.xml" "<summary xml:lang=\"$lang\">"
    expect "$merged/org.vexosafe.vexosafe.metainfo.xml" "<caption xml:lang=\"$lang\">"
  fi
done < "$po/LINGUAS"
expect "$merged/vexosafe.desktop" "Name=VexoSafe"
expect "$merged/vexosafe.desktop" "Comment=Encrypt a file with a key you type, and decrypt it again"
expect "$merged/vexosafe.desktop" "Name[de]=Einfaches Fenster öffnen"
expect "$merged/vexosafe-encrypt.desktop" "Name[fr]=Chiffrer avec VexoSafe"
expect "$merged/vexosafe-decrypt.nemo_action" "Name[es]=Descifrar con VexoSafe"
((fail == 0)) || exit 1
echo "translations merged"
