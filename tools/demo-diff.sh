#!/usr/bin/env bash
# The screenshots of the manual's "Reviewing a change": the demo's sources committed to a
# scratch git repository, then changed (a guard added to a function the tests never call, a
# line edited in one they do), built with coverage, run and imported, and shown with
# -diff=HEAD. Usage: demo-diff.sh BUILD SHOT.png (also writes SHOT-source.png)
set -eu
build=$(cd "${1:-build}" && pwd)
shot=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/kgdiff.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$here/demo-change.sh" "$build" "$work"
"$here/demo-viewer.sh" "$build" "$work/demo.kgv" -diff=HEAD "$shot"
