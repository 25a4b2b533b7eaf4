"""Checks an HTML report of kestrel-report as a reader meets it: every page well-formed,
self-contained and at most PAGE_BOUND bytes, then in headless Chromium the directories' pages
from the index down (every source reached once, each directory's figures the sum of gcov's
over the sources below it, no script errors, sorting, the path filter) and each source's page,
in all its parts, against the source text and gcov's JSON counts.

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


# A page stays at a few hundred kilobytes however large its source or directory.
PAGE_BOUND = 400 * 1024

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
        if len(raw) > PAGE_BOUND:
            fault(f"{page}: {len(raw)} bytes")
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


def url_of(path):
    return "file://" + urllib.parse.quote(path)


def page_path(driver):
    return urllib.parse.unquote(urllib.parse.urlsplit(driver.current_url).path)


def figures(gcov, prefix):
    """Used and all lines, called and all functions of gcov's files under a path."""
    lines = [0, 0]
    funcs = [0, 0]
    for path, f in gcov.items():
        if path == prefix or (prefix.endswith("/") and path.startswith(prefix)):
            lines[0] += sum(1 for l in f["lines"] if l["count"] > 0)
            lines[1] += len(f["lines"])
            funcs[0] += sum(1 for fn in f["functions"] if fn["execution_count"] > 0)
            funcs[1] += len(f["functions"])
    return f"{lines[0]}/{lines[1]}", f"{funcs[0]}/{funcs[1]}"


LISTING = """return Array.from(document.querySelectorAll('#files tbody tr, #files tfoot tr')).map(r => [
  r.getAttribute('data-path'), r.className, r.querySelector('a') ? r.querySelector('a').href : '',
  Array.from(r.cells).map(c => c.textContent)])"""


def walk_directories(driver, folder, gcov):
    """From the index down through every directory's page: returns each source's page and
    the directory page that lists it."""
    from selenium.webdriver.common.by import By

    pages = {}
    todo = [(os.path.join(folder, "index.html"), None)]
    seen = set()
    while todo:
        page, row_path = todo.pop()
        if page in seen:
            fault(f"{page} reached twice")
            continue
        seen.add(page)
        driver.get(url_of(page))
        where = os.path.relpath(page, folder)
        errors_in_log(driver, where)
        heads = [h.text.strip(" \u25b2\u25bc") for h in driver.find_elements(By.CSS_SELECTOR, "#files thead th")]
        col = {h: k for k, h in enumerate(heads)}
        rows = driver.execute_script(LISTING)
        if row_path is not None:
            # The page's own totals and its table's foot are the directory's.
            want = figures(gcov, row_path)
            total = rows[-1][3]
            if (total[col["Lines"]], total[col["Functions"]]) != want:
                fault(f"{where}: total {total}, gcov has {want}")
            tot = driver.execute_script("""return Array.from(document.querySelectorAll('table.totals tbody tr'))
              .slice(0, 2).map(r => r.cells[1].textContent + '/' + r.cells[2].textContent)""")
            if tuple(tot) != want:
                fault(f"{where}: totals table {tot}, gcov has {want}")
            crumbs = driver.find_elements(By.CSS_SELECTOR, "nav.crumbs a")
            if not crumbs or page_path_of(crumbs[0].get_attribute("href")) != os.path.join(folder, "index.html"):
                fault(f"{where}: the way back does not start at the index")
        for path, cls, href, cells_ in rows[:-1]:
            want = figures(gcov, path)
            if (cells_[col["Lines"]], cells_[col["Functions"]]) != want:
                fault(f"{where}: {path} shows {cells_}, gcov has {want}")
            target = page_path_of(href)
            if "dir" in cls.split():
                if not path.endswith("/") or want == ("0/0", "0/0"):
                    fault(f"{where}: {path} is no directory of the sources")
                todo.append((target, path))
            elif path in pages:
                fault(f"{path} listed twice")
            else:
                pages[path] = (target, page)
    if sorted(pages) != sorted(gcov):
        fault(f"the directories' pages list {sorted(pages)}, gcov has {sorted(gcov)}")
    return pages


def page_path_of(href):
    return urllib.parse.unquote(urllib.parse.urlsplit(href).path)


def check_index(driver, folder, gcov):
    from selenium.webdriver.common.by import By

    driver.get(url_of(os.path.join(folder, "index.html")))
    rows = visible_rows(driver)
    paths = [r.get_attribute("data-path") for r in rows]
    heads = {h.text.strip(" \u25b2\u25bc"): h for h in driver.find_elements(By.CSS_SELECTOR, "#files thead th")}
    column = list(heads).index("Lines")

    def lines_column():
        return [int(r.find_elements(By.TAG_NAME, "td")[column].text.split("/")[1]) for r in visible_rows(driver)]

    # gcov's line totals give the order the Lines heading must sort the rows into.
    total = {p: int(figures(gcov, p)[0].split("/")[1]) for p in paths}
    by_total = sorted(paths, key=lambda p: total[p])
    heads["Lines"].click()
    order = [r.get_attribute("data-path") for r in visible_rows(driver)]
    if lines_column() != sorted(lines_column()) or total[order[0]] != total[by_total[0]]:
        fault(f"Lines sorted ascending gives {order}: {lines_column()}")
    heads["Lines"].click()
    order = [r.get_attribute("data-path") for r in visible_rows(driver)]
    if lines_column() != sorted(lines_column(), reverse=True) or total[order[0]] != total[by_total[-1]]:
        fault(f"Lines sorted descending gives {order}: {lines_column()}")
    heads["Name"].click()
    names = [r.find_elements(By.TAG_NAME, "td")[0].text for r in visible_rows(driver)]
    if names != sorted(names, key=str.lower) or len(names) != len(paths):
        fault(f"Name sorted gives {names}")

    # The filter keeps the rows whose path holds what is typed.
    box = driver.find_element(By.ID, "filter")
    if not box.is_displayed():
        fault("the filter box is hidden with the script running")
    for typed in (os.path.basename(by_total[0].rstrip("/"))[:4], "/", "no such file"):
        box.clear()
        box.send_keys(typed)
        shown = sorted(r.get_attribute("data-path") for r in visible_rows(driver))
        if shown != sorted(p for p in paths if typed.lower() in p.lower()):
            fault(f"filter '{typed}' shows {shown}")
    box.clear()
    box.send_keys("x")
    box.send_keys("\b")
    if len(visible_rows(driver)) != len(paths):
        fault("clearing the filter does not show every row again")
    errors_in_log(driver, "index.html after sorting and filtering")


def cells(row):
    from selenium.webdriver.common.by import By

    return [c.get_attribute("textContent") for c in row.find_elements(By.TAG_NAME, "td")]


FUNCTION_ROWS = """return Array.from(document.querySelectorAll('table.functions tbody tr')).map(r => [
  r.querySelector('a').textContent, r.querySelector('a').href, r.cells[1].textContent])"""

SOURCE_ROWS = """return Array.from(document.querySelectorAll('table.source tbody tr')).map(r => [
  r.id, r.className, Array.from(r.cells).map(c => c.textContent)])"""


def check_page(driver, folder, path, f, changed, missing, codec, page, listed_in):
    from selenium.webdriver.common.by import By

    driver.get(url_of(page))
    where = os.path.basename(path)
    if path not in driver.title:
        fault(f"{where}: the page's title is {driver.title!r}")
    errors_in_log(driver, where)
    told = driver.execute_script("var p = document.querySelector('p.missing'); return p ? p.textContent : ''")
    if missing != ("The source was not found" in told):
        fault(f"{where}: the missing source {'not ' if missing else ''}told")
    # The way back: the index first, the directory that lists the source last.
    crumbs = [page_path_of(a.get_attribute("href")) for a in driver.find_elements(By.CSS_SELECTOR, "nav.crumbs a")]
    if not crumbs or crumbs[0] != os.path.join(folder, "index.html") or crumbs[-1] != listed_in:
        fault(f"{where}: the way back is {crumbs}, the source is listed in {listed_in}")

    # Every part of the page, in order: its rows, the ids it holds and the functions it lists
    # (all of them on the first, or those that begin in each part).
    parts = [page] + [page_path_of(h) for h in driver.execute_script(
        "var n = document.querySelector('nav.parts'); return n ? Array.from(n.querySelectorAll('a')).map(a => a.href) : []")]
    part_rows = []
    ids = {}
    fns = {}
    links = []
    for k, part in enumerate(parts):
        if k > 0:
            driver.get(url_of(part))
            errors_in_log(driver, os.path.basename(part))
        got = driver.execute_script(SOURCE_ROWS)
        ids[part] = {r[0] for r in got}
        part_rows += got
        for name, href, calls in driver.execute_script(FUNCTION_ROWS):
            if name in fns:
                fault(f"{where}: {name} listed twice")
            fns[name] = (href.split("#")[1], int(calls))
            links.append((name, page_path_of(href), href.split("#")[1]))
    # gcov's names, calls and first lines, each linking to its line's row.
    want = {fn["demangled_name"]: ("L%d" % fn["start_line"], fn["execution_count"]) for fn in f["functions"]}
    if fns != want:
        fault(f"{where}: functions {fns}, gcov {want}")
    for name, target, anchor in links:
        if anchor not in ids.get(target, set()):
            fault(f"{where}: {name} links to {os.path.basename(target)}#{anchor}, which lacks it")

    counts = {l["line_number"]: l for l in f["lines"]}
    text = [] if missing else open(path, "rb").read().split(b"\n")
    if text and text[-1] == b"":
        text.pop()
    rows = {r[0]: r for r in part_rows}
    numbers = sorted(counts) if missing else range(1, len(text) + 1)
    if len(part_rows) != len(numbers) or [r[0] for r in part_rows] != [f"L{n}" for n in numbers]:
        fault(f"{where}: {len(part_rows)} source rows, expected {len(numbers)} in order")
    kinds_at = {}
    for n in numbers:
        row = rows.get(f"L{n}")
        if row is None:
            fault(f"{where}: no row L{n}")
            continue
        c = row[2]
        classes = set(row[1].split())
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
        if kinds and kinds[0] not in kinds_at and n <= 2000:
            kinds_at[kinds[0]] = n
    # Each kind of line in a colour of its own (read on the first part).
    if len(parts) > 1:
        driver.get(url_of(page))
    colours = {k: driver.find_element(By.ID, f"L{n}").find_elements(By.TAG_NAME, "td")[1].value_of_css_property(
        "background-color") for k, n in kinds_at.items()}
    shown = list(colours.values())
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
        pages = walk_directories(driver, folder, gcov)
        check_index(driver, folder, gcov)
        for path, f in gcov.items():
            if path not in pages:
                continue
            check_page(driver, folder, path, f, changed.get(path, set()),
                       os.path.basename(path) in a.missing, codecs.get(os.path.basename(path), "utf-8"),
                       *pages[path])
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
