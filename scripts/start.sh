#!/usr/bin/env bash
# Sets up this machine, builds the editor with its engine and sample units,
# and starts it. Arguments are passed to the editor (document paths).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh" --no-bench >/dev/null

EDITOR_BIN="$ROOT/build/bin/kelvanor-editor"
if [ ! -x "$EDITOR_BIN" ]; then
    echo "Everything is built, but there is no editor program yet: the engine, its sample units and the tests are all this tree holds so far."
    exit 0
fi
# The sample units are built beside the editor, which scans its own folder
# when no unit directory is configured.
export GDK_BACKEND="${GDK_BACKEND:-x11}"
exec "$EDITOR_BIN" "$@"
