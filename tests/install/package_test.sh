#!/usr/bin/env bash
# Builds the Debian package of the build and checks what it declares and
# holds: the programs, the manual page, the completion and the desktop files
# under /usr, executable maintainer scripts, and none of the desktop's cache
# files (those belong to the machine, not to the package).
#   package_test.sh CPACK BUILD_DIR VERSION GUI_BUILT
set -euo pipefail
cpack=$1 build=$2 version=$3 gui=$4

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
[[ $gui == 1 ]] && expect_path /usr/bin/vexosafe
expect_path /usr/share/man/man1/vexo.1
expect_path /usr/share/bash-completion/completions/vexo
expect_path /usr/share/applications/vexosafe.desktop
expect_path /usr/share/mime/packages/vexosafe.xml
expect_path /usr/share/icons/hicolor/scalable/apps/vexosafe.svg
expect_path /usr/share/vexosafe/help/vexosafe_master_help.html
if grep -v -e '/$' -e '^/usr/bin/' -e '^/usr/share/man/man1/vexo\.1$' \
     -e '^/usr/share/bash-completion/completions/vexo$' -e '^/usr/share/applications/vexosafe\.desktop$' \
     -e '^/usr/share/mime/packages/vexosafe\.xml$' -e '^/usr/share/icons/hicolor/scalable/apps/vexosafe\.svg$' \
     -e '^/usr/share/vexosafe/help/' "$scratch/contents" >"$scratch/extra"; then
  echo "files the package must not hold (caches of the machine?):" >&2
  cat "$scratch/extra" >&2
  fail=1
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
