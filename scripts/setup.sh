#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# and those named as arguments (scripts/fuzz.sh names its compiler's).
# Runs `apt-get update` once, and only when something has to be installed
# (with sudo when not run as root).
# A set-up that found every package leaves a stamp in build/ (the package
# list); the next one with the same list skips the checks until the package
# database changes.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
    cmake g++ ninja-build pkg-config ccache
    libwxgtk3.2-dev
    libboost-thread-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    libgtk-3-dev
    fonts-liberation
    "$@"
)

# Checked with shell builtins only: every start goes through here.
STAMP="$ROOT/build/.setup-done"
DPKG_STATUS=/var/lib/dpkg/status
LIST="${PACKAGES[*]}"
if [ -f "$STAMP" ] && [ ! "$DPKG_STATUS" -nt "$STAMP" ]; then
    while IFS= read -r done_list; do
        [ "$done_list" = "$LIST" ] && exit 0
    done <"$STAMP"
fi

# One query for the whole list; a package dpkg does not know prints nothing.
installed="$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
    sed -n -e 's/^\([^ :]*\)\(:[^ ]*\)\? install ok installed$/\1/p')" || true
missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! grep -qxF -e "$pkg" <<<"$installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then
        SUDO="sudo"
    fi
    echo "Installing: ${missing[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The stamp keeps every list set up since the database last changed, one a
# line (the fuzz targets' list and the plain one take turns).
mkdir -p "$(dirname "$STAMP")"
if [ -f "$STAMP" ] && [ ! "$DPKG_STATUS" -nt "$STAMP" ]; then
    grep -qxF -e "$LIST" "$STAMP" || echo "$LIST" >>"$STAMP"
else
    echo "$LIST" >"$STAMP"
fi
