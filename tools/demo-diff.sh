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
cp -r "$here/../data/demo/src" "$work/src"
cd "$work"
git init -q
git add src
git -c user.name=demo -c user.email=demo@example.org -c commit.gpgsign=false commit -qm demo
# count_char gets a guard (never run: the function is never called); palindrome an edited line.
sed -i 's|^  int k = 0;$|  int k = 0;\n  if (text == NULL) {\n    return -1;\n  }|' src/util/text.c
sed -i 's|^  if (n < 2) return 0;$|  if (n < 2) return 0; /* a single letter is no palindrome */|' src/util/text.c
mkdir obj
gcc --coverage -O0 -c src/core/main.c -o obj/main.o
gcc --coverage -O0 -c src/util/text.c -o obj/text.o
gcc --coverage -o wordcount obj/main.o obj/text.o
./wordcount hello level world >/dev/null
./wordcount -u kayak racecar >/dev/null
(cd obj && gcov --json-format --branch-probabilities main.o text.o >/dev/null 2>&1)
"$build/bin/kestrel-import" -q -o demo.kgv obj/main.gcov.json.gz obj/text.gcov.json.gz
"$here/demo-viewer.sh" "$build" "$work/demo.kgv" -diff=HEAD "$shot"
