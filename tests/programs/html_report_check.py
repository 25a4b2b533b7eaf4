"""Checks an HTML report of kestrel-report as a reader meets it: every page well-formed and
self-contained, then in headless Chromium the index (no script errors, sorting, the path
filter, its links) and each source's page against the source text and gcov's JSON counts.

Prints one line per fault (nothing when all is well); exit status 2 when the browser cannot
start at all, so that the caller can tell a sandbox without one from a fault.
"""
import argparse
import html.parser
import json
import os
import shutil
import sys
import tempfile
import urllib.parse

faults = []


def fault(text):
    faults.append(text)


VOID = {"meta", "link", "input", "br", "hr", "img", "col", "wbr"}


class Strict(html.parser.HTMLParser):
    """Balanced tags, unique ids, no reference that leaves the report folder."""

    def __init__(self, name, folder):
        super().__init__(convert_charrefs=True)
        self.name, self.folder, self.stack, self.ids, self.refs = name, folder, [], set(), []

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in VOID:
            self.stack.append(tag)
        if "id" in a:
            if a["id"] in self.ids:
                fault(f"{self.name}: id {a['id']} twice")
            self.ids.add(a["id"])
        for key in ("href", "src"):
            if key in a:
                self.refs.append(a[key])

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            fault(f"{self.name}: </{tag}> closes {self.stack[-1:] or 'nothing'} at {self.getpos()}")
            if tag in self.stack:
                while self.stack.pop() != tag:
                    pass
            return
        self.stack.pop()


def check_markup(folder):
    pages = []
    for root, _, names in os.walk(folder):
        pages += [os.path.join(root, n) for n in names if n.endswith(".html")]
    for page in pages:
        raw = open(page, "rb").read()
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            fault(f"{page}: not UTF-8: {e}")
            continue
        if not text.startswith("<!DOCTYPE html>"):
            fault(f"{page}: no doctype")
        p = Strict(page, folder)
        p.feed(text)
        p.close()
        if p.stack:
            fault(f"{page}: left open: {p.stack}")
        for ref in p.refs:
            target = urllib.parse.urlsplit(ref)
            if target.scheme or target.netloc:
                fault(f"{page}: reaches out of the report: {ref}")
            elif target.path and not os.path.isfile(os.path.join(os.path.dirname(page), urllib.parse.unquote(target.path))):
                fault(f"{page}: {ref} is no file of the report")
            elif not target.path and target.fragment and target.fragment not in p.ids:
                fault(f"{page}: {ref} names no anchor")
    return pages


def gcov_files(paths, build):
    files = {}
    for p in paths:
        for f in json.load(open(p))["files"]:
            files[os.path.join(build, f["file"])] = f
    return files


def start_browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--user-data-dir=" + profile):
        opts.add_argument(a)
    opts.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    try:
        return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)
    except Exception as e:  # noqa: BLE001 - any failure to start is the same to the caller
        print(f"the browser did not start: {e}")
        sys.exit(2)


def errors_in_log(driver, where):
    for entry in driver.get_log("browser"):
        if entry.get("level") == "SEVERE":
            fault(f"{where}: browser log: {entry.get('message')}")


def visible_rows(driver):
    return [r for r in driver.find_elements("css selector", "#files tbody tr") if r.is_displayed()]


def check_index(driver, folder, gcov):
    from selenium.webdriver.common.by import By

    driver.get("file://" + urllib.parse.quote(os.path.join(folder, "index.html")))
    errors_in_log(driver, "index.html")
    rows = visible_rows(driver)
    paths = sorted(r.get_attribute("data-path") for r in rows)
    if paths != sorted(gcov):
        fault(f"index rows {paths}, gcov has {sorted(gcov)}")
    heads = {h.text.strip(" \u25b2\u25bc"): h for h in driver.find_elements(By.CSS_SELECTOR, "#files thead th")}
    column = list(heads).index("Lines")

    def lines_column():
        return [int(r.find_elements(By.TAG_NAME, "td")[column].text.split("/")[1]) for r in visible_rows(driver)]

    # The gcov line totals give the order the Lines heading must sort the files into.
    by_total = sorted(gcov, key=lambda p: len(gcov[p]["lines"]))
    heads["Lines"].click()
    order = [r.get_attribute("data-path") for r in visible_rows(driver)]
    if lines_column() != sorted(lines_column()) or order[0] != by_total[0]:
        fault(f"Lines sorted ascending gives {order}: {lines_column()}")
    heads["Lines"].click()
    order = [r.get_attribute("data-path") for r in visible_rows(driver)]
    if lines_column() != sorted(lines_column(), reverse=True) or order[0] != by_total[-1]:
        fault(f"Lines sorted descending gives {order}: {lines_column()}")
    heads["File"].click()
    names = [r.find_elements(By.TAG_NAME, "td")[1].text for r in visible_rows(driver)]
    if names != sorted((os.path.basename(p) for p in gcov), key=str.lower):
        fault(f"File sorted gives {names}")

    # The filter keeps the rows whose path holds what is typed.
    box = driver.find_element(By.ID, "filter")
    if not box.is_displayed():
        fault("the filter box is hidden with the script running")
    for typed in (os.path.basename(by_total[0])[:4], "/", "no such file"):
        box.clear()
        box.send_keys(typed)
        shown = sorted(r.get_attribute("data-path") for r in visible_rows(driver))
        if shown != sorted(p for p in gcov if typed.lower() in p.lower()):
            fault(f"filter '{typed}' shows {shown}")
    box.clear()
    box.send_keys("x")
    box.send_keys("\b")
    if len(visible_rows(driver)) != len(gcov):
        fault("clearing the filter does not show every row again")
    errors_in_log(driver, "index.html after sorting and filtering")


def cells(row):
    from selenium.webdriver.common.by import By

    return [c.get_attribute("textContent") for c in row.find_elements(By.TAG_NAME, "td")]


def check_page(driver, folder, path, f, changed, missing, codec):
    from selenium.webdriver.common.by import By

    driver.get("file://" + urllib.parse.quote(os.path.join(folder, "index.html")))
    link = [r for r in visible_rows(driver) if r.get_attribute("data-path") == path][0]
    link.find_element(By.TAG_NAME, "a").click()
    where = os.path.basename(path)
    if path not in driver.title:
        fault(f"{where}: the page's title is {driver.title!r}")
    errors_in_log(driver, where)
    body = driver.find_element(By.TAG_NAME, "body").text
    if missing != ("The source was not found" in body):
        fault(f"{where}: the missing source {'not ' if missing else ''}told")

    # Functions: gcov's names, calls and first lines, each link to an existing line.
    fns = {}
    for row in driver.find_elements(By.CSS_SELECTOR, "table.functions tbody tr"):
        a = row.find_element(By.TAG_NAME, "a")
        fns[a.text] = (a.get_attribute("href").split("#")[1], int(cells(row)[1]))
        if not driver.find_elements(By.ID, fns[a.text][0]):
            fault(f"{where}: {a.text} links to a line the page lacks")
    want = {fn["demangled_name"]: ("L%d" % fn["start_line"], fn["execution_count"]) for fn in f["functions"]}
    if fns != want:
        fault(f"{where}: functions {fns}, gcov {want}")

    counts = {l["line_number"]: l for l in f["lines"]}
    text = [] if missing else open(path, "rb").read().split(b"\n")
    if text and text[-1] == b"":
        text.pop()
    rows = {r.get_attribute("id"): r for r in driver.find_elements(By.CSS_SELECTOR, "table.source tbody tr")}
    numbers = sorted(counts) if missing else range(1, len(text) + 1)
    if len(rows) != len(numbers):
        fault(f"{where}: {len(rows)} source rows, expected {len(numbers)}")
    colours = {}
    for n in numbers:
        row = rows.get(f"L{n}")
        if row is None:
            fault(f"{where}: no row L{n}")
            continue
        c = cells(row)
        classes = set((row.get_attribute("class") or "").split())
        line = counts.get(n)
        source = "" if missing else text[n - 1].decode(codec, "replace")
        if not missing and c[4] != source:
            fault(f"{where}:{n}: shows {c[4]!r} for {source!r}")
        want_classes = set()
        count = branches = mark = ""
        if line:
            count = str(line["count"])
            if line["count"] > 0:
                want_classes.add("used")
            elif "kestrel: deadcode" in source:
                want_classes.add("dead")
                mark = "D"
            elif "kestrel: tested" in source:
                want_classes.add("tested")
                mark = "T"
            else:
                want_classes.add("unused")
            taken = [b for b in line["branches"] if b["count"] > 0]
            if line["branches"]:
                branches = f"{len(taken)}/{len(line['branches'])}"
                if line["count"] > 0 and len(taken) < len(line["branches"]):
                    want_classes.add("partly")
        if n in changed:
            want_classes.add("changed")
        if classes != want_classes or c[1:4] != [count, mark, branches]:
            fault(f"{where}:{n}: classes {sorted(classes)} cells {c[1:4]}, expected {sorted(want_classes)} "
                  f"{[count, mark, branches]}")
        kinds = ["partly"] if "partly" in classes else sorted(classes - {"changed"})
        if kinds:
            colours[kinds[0]] = row.find_elements(By.TAG_NAME, "td")[1].value_of_css_property("background-color")
    shown = [colours[k] for k in colours]
    if len(set(shown)) != len(shown):
        fault(f"{where}: line kinds share a colour: {colours}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--report", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--gcov", action="append", default=[])
    ap.add_argument("--changed", action="append", default=[], help="PATH:LINE")
    ap.add_argument("--missing", action="append", default=[], help="a source the report cannot find")
    ap.add_argument("--encoding", action="append", default=[], help="NAME:CODEC of a source not in UTF-8")
    a = ap.parse_args()
    folder = os.path.realpath(a.report)
    check_markup(folder)
    gcov = gcov_files(a.gcov, a.build)
    changed = {}
    for c in a.changed:
        p, n = c.rsplit(":", 1)
        changed.setdefault(os.path.join(a.build, p), set()).add(int(n))
    codecs = dict(e.rsplit(":", 1) for e in a.encoding)
    profile = tempfile.mkdtemp(prefix="kg-chromium-")
    driver = None
    try:
        driver = start_browser(profile)
        check_index(driver, folder, gcov)
        for path, f in gcov.items():
            check_page(driver, folder, path, f, changed.get(path, set()),
                       os.path.basename(path) in a.missing, codecs.get(os.path.basename(path), "utf-8"))
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
