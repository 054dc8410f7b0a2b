#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# and those named as arguments (scripts/fuzz.sh names its compiler's).
# Runs `apt-get update` once, and only when something has to be installed.
set -euo pipefail

PACKAGES=(
    cmake g++ make pkg-config ccache
    libwxgtk3.2-dev
    libboost-thread-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    libgtk-3-dev
    fonts-liberation
    "$@"
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
