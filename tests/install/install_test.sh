#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that every file lands
# where the desktop and the program look for it.
#   install_test.sh BUILD_DIR PROBE GUI_BUILT
set -euo pipefail
build=$1 probe=$2 gui=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
env -u DESTDIR cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect_file() {
  if [[ ! -f $prefix/$1 ]]; then
    echo "missing after install: $1" >&2
    fail=1
  fi
}

help=share/vexosafe/help
for f in MiniHelp01.txt MiniHelp02.txt MiniHelp04.txt vexosafe_master_help.html; do
  expect_file "$help/$f"
done
expect_file share/applications/vexosafe.desktop
expect_file share/icons/hicolor/scalable/apps/vexosafe.svg
expect_file share/mime/packages/vexosafe.xml
expect_file share/man/man1/vexo.1.gz
expect_file share/bash-completion/completions/vexo
expect_file share/doc/vexosafe/copyright
expect_file share/doc/vexosafe/changelog.gz
expect_file bin/vexo
while read -r lang; do
  [[ -n $lang ]] && expect_file "share/locale/$lang/LC_MESSAGES/vexosafe.mo"
done < "$(dirname "$0")/../../po/LINGUAS"
# The installed vexo finds its catalogue beside it (bin/../share/locale).
mkdir "$scratch/base"
if ! LC_ALL=de_DE.UTF-8 LANGUAGE=de VEXOSAFE=$scratch/base/ "$prefix/bin/vexo" --help | grep -qx 'Befehle:'; then
  echo "the installed vexo does not speak German" >&2
  fail=1
fi
if [[ $gui == 1 ]]; then
  expect_file bin/vexosafe
  expect_file share/man/man1/vexosafe.1.gz
  expect_file share/metainfo/org.vexosafe.vexosafe.metainfo.xml
  expect_file share/kio/servicemenus/vexosafe-encrypt.desktop
  expect_file share/kio/servicemenus/vexosafe-decrypt.desktop
  expect_file share/nemo/actions/vexosafe-encrypt.nemo_action
  expect_file share/nemo/actions/vexosafe-decrypt.nemo_action
  [[ -x $prefix/bin/vexosafe ]] || { echo "bin/vexosafe is not executable" >&2; fail=1; }
fi
((fail == 0)) || exit 1

# A start from <prefix>/bin without VEXOSAFE copies the installed help into
# the user's folder. The installed copy is marked, so a copy taken from the
# source tree instead would show.
mkdir -p "$prefix/bin"
cp "$probe" "$prefix/bin/prepare_probe"
echo "installed copy" >>"$prefix/$help/MiniHelp01.txt"
out=$(env -u VEXOSAFE XDG_DATA_HOME="$scratch/data" "$prefix/bin/prepare_probe")
if [[ $out != "1 $scratch/data/vexosafe/" ]]; then
  echo "probe said: $out" >&2
  exit 1
fi
for f in MiniHelp01.txt MiniHelp02.txt MiniHelp04.txt vexosafe_master_help.html; do
  if ! cmp -s "$prefix/$help/$f" "$scratch/data/vexosafe/$f"; then
    echo "not copied from the installed help: $f" >&2
    exit 1
  fi
done

# The installed program itself, started under the offscreen platform without
# VEXOSAFE, works in the user's folder with its help there (it runs until the
# timeout ends it).
if [[ $gui == 1 ]]; then
  rm -rf "$scratch/data2"
  env -u VEXOSAFE XDG_DATA_HOME="$scratch/data2" QT_QPA_PLATFORM=offscreen \
    timeout 5 "$prefix/bin/vexosafe" >/dev/null 2>&1 || true
  for f in MiniHelp01.txt MiniHelp02.txt MiniHelp04.txt vexosafe_master_help.html settings/notepad.txt; do
    [[ -f $scratch/data2/vexosafe/$f ]] || { echo "vexosafe did not prepare: $f" >&2; exit 1; }
  done
  [[ -d $scratch/data2/vexosafe/keys ]] || { echo "vexosafe made no keys folder" >&2; exit 1; }
fi

# The install refreshed the file type database: the type is known with its
# magic.
if command -v update-mime-database >/dev/null; then
  grep -q 'application/x-vexosafe' "$prefix/share/mime/types" || { echo "type not registered" >&2; exit 1; }
  grep -aq 'lhceiuamiqiul@' "$prefix/share/mime/magic" || { echo "magic not registered" >&2; exit 1; }
fi
# .vxo files open with the program.
if command -v update-desktop-database >/dev/null; then
  grep -q '^application/x-vexosafe=.*vexosafe.desktop' "$prefix/share/applications/mimeinfo.cache" ||
    { echo "desktop entry not registered for the type" >&2; exit 1; }
fi
echo "install layout ok"
