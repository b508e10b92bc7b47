#!/usr/bin/env bash
# two-runs.sh BUILD_DIR HOST MODULE: the update notice across two runs of the host with one data
# folder and one service stand-in; the person skips the offered version in the first run, and the
# second run (a day later) must not ask again. A fake zenity answers; it must be asked exactly once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 host=$2 module=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/mivo-update-scenario-XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH="$here/bin:$here/../api/browser:$PATH" DISPLAY=:mivo-scenario LANG=C.UTF-8
export MIVO_ZENITY_RECORD="$work/zenity-calls" XDG_CONFIG_HOME="$work/config"
: >"$MIVO_ZENITY_RECORD"

"$here/../../../service/with-stand-in" --build "$build" bash -c '
    set -e
    host=$1 module=$2 work=$3 here=$4
    echo "== first run"
    "$host" --module "$module" --data-folder "$work/data" --scenario "$here/first-run.js" --timeout 60
    echo "== a day later: the time stamp and the log are gone"
    rm -f "$work/data/Mivo/ArchiCAD/lastupdatecheck.txt" "$work/data/Mivo/ArchiCAD/debug.log"
    echo "== second run"
    "$host" --module "$module" --data-folder "$work/data" --scenario "$here/second-run.js" --timeout 60
' two-runs "$host" "$module" "$work" "$here"

skipped=$(cat "$work/data/Mivo/ArchiCAD/skipped_version.txt")
[ "$skipped" = "1.1.0" ] || { echo "skipped_version.txt holds '$skipped'"; exit 1; }
asked=$(wc -l <"$MIVO_ZENITY_RECORD")
[ "$asked" -eq 1 ] || { echo "the notice was shown $asked times, not once"; exit 1; }
echo "the notice was shown once and the skipped version kept the second run quiet"
