#!/usr/bin/env bash
# The README's pictures of the HTML report: the demo's sources committed to a scratch git
# repository and changed as in demo-diff.sh (a guard in a function the runs never call, an
# edited line in one they do), built with coverage, run, imported, and reported with
# "kestrel-report --format html --diff HEAD" after its marks are extracted; headless Chromium then takes the index and the
# changed source's page at the unused guard. Usage: report-screenshots.sh BUILD [DIR]
# (writes DIR/report-index.png and DIR/report-file.png, 1000x650; DIR defaults to docs/).
# Needs chromium, chromedriver and python3-selenium.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
docs=$(cd "${2:-$here/../docs}" && pwd)
[ -x /usr/bin/chromium ] && [ -x /usr/bin/chromedriver ] ||
  { echo "report-screenshots: chromium and chromedriver are needed, and python3-selenium" >&2; exit 1; }
tmp=$(mktemp -d /tmp/kgreport.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
work=$tmp/wordcount
mkdir "$work"
"$here/demo-change.sh" "$build" "$work"
cd "$work"
# The marks in the demo's comments (an inspected line) taken into the adjustments first.
HOME=$work "$build/bin/kestrel" -extract demo.kgv >/dev/null
HOME=$work "$build/bin/kestrel-report" -q --format html:report --diff HEAD demo.kgv

# The source's page, a few lines above the palindrome function so that its partly taken
# condition and the unused guard below it are in view.
page=$(find report/files -regextype posix-extended -regex '.*/text\.c-[0-9a-f]{16}\.html' | head -1)
[ -n "$page" ] || { echo "report-screenshots: no page of text.c in the report" >&2; exit 1; }
line=$(grep -n '^int palindrome' src/util/text.c | cut -d: -f1)
# Selenium drives the browser, so that the source's page is scrolled where wanted.
/usr/bin/python3 - "$work" "$docs" "$work/$page" "L$((line - 4))" <<'PY'
import sys
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

work, docs, page, anchor = sys.argv[1:]
opts = webdriver.ChromeOptions()
opts.binary_location = "/usr/bin/chromium"
for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--user-data-dir=" + work + "/profile"):
    opts.add_argument(a)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
try:
    # The window's inner size is what the picture holds.
    driver.set_window_size(1000, 650)
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    driver.set_window_size(2000 - inner[0], 1300 - inner[1])
    driver.get("file://" + work + "/report/index.html")
    driver.save_screenshot(docs + "/report-index.png")
    driver.get("file://" + page)
    driver.execute_script("document.getElementById(arguments[0]).scrollIntoView()", anchor)
    driver.save_screenshot(docs + "/report-file.png")
finally:
    driver.quit()
PY
echo "$docs/report-index.png $docs/report-file.png"
