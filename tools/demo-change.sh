#!/usr/bin/env bash
# The demo with a change to review: its sources committed to a scratch git repository in WORK,
# then changed (count_char gets a guard its runs never reach, as the function is never called;
# palindrome an edited line), built with coverage, run twice and imported into WORK/demo.kgv.
# Usage: demo-change.sh BUILD WORK (WORK exists and is empty). demo-diff.sh and
# report-screenshots.sh take their pictures of it.
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
cd "$2"
cp -r "$here/../data/demo/src" src
git init -q
git add src
git -c user.name=demo -c user.email=demo@example.org -c commit.gpgsign=false commit -qm demo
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
