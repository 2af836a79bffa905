#!/usr/bin/env bash
# Builds the Debian package of the build and checks what it declares and
# holds: the programs, the compressed manual pages, the completion, the
# desktop files, the AppStream metadata and the file managers' menus under
# /usr, the licence and changelog, executable maintainer scripts, and none of
# the desktop's cache files (those belong to the machine, not to the
# package). lintian must find no error and no warning, and appstreamcli must
# accept the metadata; each is skipped, with a note, only when not installed.
# Both programs are linked with full RELRO and BIND_NOW; a hardened build
# (HARDENED=1: optimised, without sanitizers) must also draw no hardening
# tag from lintian, and pass hardening-check when it is installed.
#   package_test.sh CPACK BUILD_DIR VERSION GUI_BUILT [HARDENED]
set -euo pipefail
cpack=$1 build=$2 version=$3 gui=$4 hardened=${5:-0}

command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# cpack first brings the build up to date (its preinstall step); a build that
# fails there is told in a log of its own.
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  find "$scratch" -name PreinstallOutput.log -exec tail -n 30 {} + >&2
  exit 1
fi
debs=("$scratch"/vexosafe_"$version"_*.deb)
[[ -f ${debs[0]} ]] || { echo "no vexosafe_${version}_ARCH.deb:" >&2; ls "$scratch" >&2; exit 1; }
deb=${debs[0]}

fail=0
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local got
  got=$(field "$1")
  # shellcheck disable=SC2053  # the expected value is a pattern
  if [[ $got != $2 ]]; then
    echo "$1: expected $2, got '$got'" >&2
    fail=1
  fi
}
expect_field Package vexosafe
expect_field Version "$version"
expect_field Section utils
expect_field Recommends '*xdg-utils*'
expect_field Homepage 'https://*'
expect_field Maintainer '?*<*@*>'
expect_field Depends '*libc6*'
expect_field Depends '*libstdc++6*'
if [[ $gui == 1 ]]; then
  expect_field Depends '*libqt6widgets6*'
  expect_field Depends '*qt6-qpa-plugins*'
fi

dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' >"$scratch/contents"
expect_path() {
  grep -qx -- "$1" "$scratch/contents" || { echo "not in the package: $1" >&2; fail=1; }
}
expect_path /usr/bin/vexo
expect_path /usr/share/man/man1/vexo.1.gz
expect_path /usr/share/bash-completion/completions/vexo
expect_path /usr/share/applications/vexosafe.desktop
expect_path /usr/share/mime/packages/vexosafe.xml
expect_path /usr/share/icons/hicolor/scalable/apps/vexosafe.svg
expect_path /usr/share/vexosafe/help/vexosafe_master_help.html
expect_path /usr/share/doc/vexosafe/copyright
expect_path /usr/share/doc/vexosafe/changelog.gz
while read -r lang; do
  [[ -n $lang ]] && expect_path "/usr/share/locale/$lang/LC_MESSAGES/vexosafe.mo"
done < "$(dirname "$0")/../../po/LINGUAS"
metainfo=/usr/share/metainfo/org.vexosafe.vexosafe.metainfo.xml
menus=(/usr/share/kio/servicemenus/vexosafe-encrypt.desktop /usr/share/kio/servicemenus/vexosafe-decrypt.desktop
       /usr/share/nemo/actions/vexosafe-encrypt.nemo_action /usr/share/nemo/actions/vexosafe-decrypt.nemo_action)
if [[ $gui == 1 ]]; then
  expect_path /usr/bin/vexosafe
  expect_path /usr/share/man/man1/vexosafe.1.gz
  expect_path "$metainfo"
  for menu in "${menus[@]}"; do expect_path "$menu"; done
fi
if grep -v -e '/$' -e '^/usr/bin/' -e '^/usr/share/man/man1/vexo\(safe\)\?\.1\.gz$' \
     -e '^/usr/share/bash-completion/completions/vexo$' -e '^/usr/share/applications/vexosafe\.desktop$' \
     -e '^/usr/share/mime/packages/vexosafe\.xml$' -e '^/usr/share/icons/hicolor/scalable/apps/vexosafe\.svg$' \
     -e '^/usr/share/vexosafe/help/' -e '^/usr/share/doc/vexosafe/\(copyright\|changelog\.gz\)$' \
     -e '^/usr/share/metainfo/org\.vexosafe\.vexosafe\.metainfo\.xml$' \
     -e '^/usr/share/kio/servicemenus/vexosafe-\(en\|de\)crypt\.desktop$' \
     -e '^/usr/share/nemo/actions/vexosafe-\(en\|de\)crypt\.nemo_action$' \
     -e '^/usr/share/locale/[a-z][a-z]/LC_MESSAGES/vexosafe\.mo$' "$scratch/contents" >"$scratch/extra"; then
  echo "files the package must not hold (caches of the machine?):" >&2
  cat "$scratch/extra" >&2
  fail=1
fi

# The tree as it installs.
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Manual pages are compressed without a name or time in them, and whole.
for page in "$root"/usr/share/man/man1/*; do
  gzip -t "$page" || { echo "not a whole gzip file: $page" >&2; fail=1; }
  # Bytes 4 to 7 of a gzip file are its time stamp, byte 3 its flags (8: a name follows).
  header=$(od -An -tu1 -N8 "$page" | tr -s ' ')
  [[ $header == " 31 139 8 0 0 0 0 0" ]] || { echo "gzip header with a name or time: $page ($header)" >&2; fail=1; }
done
zcat "$root/usr/share/man/man1/vexo.1.gz" | grep -q '^\.TH VEXO 1 ' || { echo "vexo.1.gz is no manual page" >&2; fail=1; }

# The licence names its holder; the changelog's latest entry is this version.
copyright=$root/usr/share/doc/vexosafe/copyright
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
  { echo "the copyright file is not machine-readable" >&2; fail=1; }
grep -q '^Copyright: 2026 The VexoSafe developers$' "$copyright" || { echo "copyright holder missing" >&2; fail=1; }
grep -q '^License: Expat$' "$copyright" || { echo "the MIT (Expat) licence is not named" >&2; fail=1; }
head -n 1 < <(zcat "$root/usr/share/doc/vexosafe/changelog.gz") | grep -q "^vexosafe ($version) " ||
  { echo "the changelog does not start with version $version" >&2; fail=1; }

if [[ $gui == 1 ]]; then
  # Every file-manager entry starts vexosafe with the selected files.
  for menu in "${menus[@]}"; do
    [[ -f $root$menu ]] || continue
    grep -qx 'Exec=vexosafe %F' "$root$menu" || { echo "$menu does not start vexosafe with the files" >&2; fail=1; }
    case $menu in
      *encrypt*) label="Encrypt With VexoSafe" ;;
      *) label="Decrypt With VexoSafe" ;;
    esac
    grep -qx "Name=$label" "$root$menu" || { echo "$menu is not named $label" >&2; fail=1; }
  done
  grep -qx 'MimeType=application/x-vexosafe;' "$root/usr/share/kio/servicemenus/vexosafe-decrypt.desktop" ||
    { echo "the Dolphin decrypt entry is not for .vxo files" >&2; fail=1; }
  grep -qx 'Extensions=vxo;' "$root/usr/share/nemo/actions/vexosafe-decrypt.nemo_action" ||
    { echo "the Nemo decrypt action is not for .vxo files" >&2; fail=1; }

  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$root$metainfo" >&2 || fail=1
    # Its launchable desktop entry, binaries and type, as installed together.
    appstreamcli validate-tree --no-net --pedantic "$root" >&2 || fail=1
  else
    echo "note: appstreamcli is not installed (package appstream); the metadata was not validated" >&2
  fi
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/vexosafe.desktop" >&2 || fail=1
fi

# Relocations resolved at start and read-only after: nothing is bound
# lazily (which would save the vector registers on the stack).
programs=("$root/usr/bin/vexo")
[[ $gui == 1 ]] && programs+=("$root/usr/bin/vexosafe")
if command -v readelf >/dev/null; then
  for program in "${programs[@]}"; do
    readelf -lW "$program" | grep -q 'GNU_RELRO' || { echo "no RELRO: $program" >&2; fail=1; }
    readelf -dW "$program" | grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
      { echo "not bound at start (BIND_NOW): $program" >&2; fail=1; }
  done
fi

if command -v lintian >/dev/null; then
  # Errors and warnings fail the package; information tags are shown only,
  # but for a hardened build a hardening tag fails it too.
  if ! lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian" 2>&1; then
    echo "lintian:" >&2
    cat "$scratch/lintian" >&2
    fail=1
  fi
  if [[ $hardened == 1 ]] && grep -q 'hardening' "$scratch/lintian"; then
    echo "lintian finds the programs not hardened:" >&2
    grep 'hardening' "$scratch/lintian" >&2
    fail=1
  fi
  if [[ $hardened == 1 ]] && command -v hardening-check >/dev/null; then
    for program in "${programs[@]}"; do hardening-check "$program" >&2 || fail=1; done
  fi
else
  echo "note: lintian is not installed; the package was not checked by it" >&2
fi

mkdir "$scratch/control"
dpkg-deb -e "$deb" "$scratch/control"
for script in postinst postrm; do
  [[ -x $scratch/control/$script ]] || { echo "$script missing or not executable" >&2; fail=1; continue; }
  sh -n "$scratch/control/$script" || fail=1
  grep -q '/usr/share' "$scratch/control/$script" || { echo "$script does not look under /usr/share" >&2; fail=1; }
done

((fail == 0)) || exit 1
echo "package ok: $(basename "$deb")"
