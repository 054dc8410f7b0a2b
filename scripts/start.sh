#!/usr/bin/env bash
# Sets up this machine, builds the editor with its engine and sample units
# (not the tests), and starts it. Arguments are passed to the editor
# (document paths).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$ROOT/scripts/setup.sh"
DIR="$("$ROOT/scripts/build.sh" --editor)"

# The sample units are built beside the editor, which scans its own folder
# when no unit directory is configured.
export GDK_BACKEND="${GDK_BACKEND:-x11}"
exec "$DIR/bin/kelvanor-editor" "$@"
