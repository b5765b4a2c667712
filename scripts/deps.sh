#!/usr/bin/env bash
# Installs what the build, the application and the tests need on Debian 12.
# Safe to run again: it only installs what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-svg-dev qt6-websockets-dev qt6-httpserver-dev qt6-pdf-dev qt6-5compat-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects
  qml6-module-qttest qml6-module-qtquick-pdf qml6-module-qt-labs-platform qml6-module-qtqml
  qt6-qpa-plugins qt6-image-formats-plugins libqt6svg6 libqt6sql6-sqlite
  qt6-translations-l10n qcoro-qt6-dev qtkeychain-qt6-dev
  libsodium-dev libsqlite3-dev libminizip-dev nlohmann-json3-dev rapidjson-dev libsimdjson-dev libpq-dev
  postgresql-15 postgresql-15-pgtap
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 qt6-declarative-dev-tools python3
  xvfb xauth poppler-utils imagemagick fonts-dejavu-core fonts-noto-color-emoji
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11
  libxlsxwriter-dev python3-openpyxl
  libqrencode-dev zbar-tools
  cups printer-driver-cups-pdf

)

# Node.js may come from another source than Debian; take Debian's only when none is there.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node packages of the conformance tests, pinned by package-lock.json.
for dir in tests/conformance supabase/functions/delete-user/test; do
  if [ -f "$here/$dir/package-lock.json" ]; then
    lock="$here/$dir/package-lock.json"
    stamp="$here/$dir/node_modules/.lock-stamp"
    if [ ! -f "$stamp" ] || ! cmp -s "$lock" "$stamp"; then
      (cd "$here/$dir" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.lock-stamp)
    fi
  fi
done
