#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run rorIroz.
# Idempotent: only missing packages are installed. Works as root or through sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev git
  # test, benchmark, fuzz
  libgtest-dev libgmock-dev libbenchmark-dev
  # GUI: Qt 6 Widgets and WebEngine
  qt6-base-dev qt6-webengine-dev libgl-dev
  # Qt's own texts (dialog buttons) in the user's language
  qt6-translations-l10n
  # X11 layer: XCB with XTest and key symbols
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libx11-dev
  # headless desktop for tests and the demo: X server, tray host, key presses, session bus
  xvfb xauth xdotool trayer dbus dbus-x11 x11-utils imagemagick procps
  fonts-dejavu-core
  # dial-service simulator, logging benchmark peer
  libcpp-httplib-dev libspdlog-dev
  # a real Windows resource toolchain, to prove the version-resource reader
  binutils-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: need root or sudo to install: ${missing[*]}" >&2; exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
