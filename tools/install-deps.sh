#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, when it is missing,
# and the German, French and Spanish UTF-8 locales the translation tests run in.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t pkgs < "$here/debian-packages.txt"
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
if ! dpkg -s "${pkgs[@]}" >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${pkgs[@]}"
fi
# The locales package ships their sources; compile the ones that are missing
# (as locale-gen would, without touching its list).
for locale in de_DE fr_FR es_ES; do
  if ! locale -a 2>/dev/null | grep -qix "${locale}.utf8"; then
    $sudo localedef -i "$locale" -c -f UTF-8 -A /usr/share/locale/locale.alias "${locale}.UTF-8"
  fi
done
