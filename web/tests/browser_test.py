#!/usr/bin/python3
"""The page in headless Chromium against the Linux qadb.

Opens qadb.html from file:// through Selenium, gives it every fuzz corpus database, the example,
files that are not databases or are damaged, and a 100,000-record table through its file input,
converts them all to each format (with the options the tool has), downloads the zip of all the
outputs and compares every one with what `qadb export` writes with the same options: text formats
byte for byte, SQLite through the sqlite3 library, xlsx through openpyxl. Also: the messages for
files that are not databases or are damaged, Cancel leaving no download, no network request
(the browser's performance log), axe-core's accessibility check, and a screenshot.

usage: browser_test.py QADB MAKE_REFERENCE_TABLE SOURCE_DIR PAGE WORK_DIR
Prints one line per check and a last line "N passed, M failed".
"""
import base64
import functools
import glob
import http.server
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import threading
import time
import zipfile

import openpyxl
from selenium.webdriver.common.by import By

from page_driver import start_chromium, wait_for as wait_in

qadb, make_reference_table, source_dir, page, work = (os.path.abspath(a) for a in sys.argv[1:6])
results = {"passed": 0, "failed": 0}


def check(ok, what, detail=""):
    results["passed" if ok else "failed"] += 1
    print(("ok      " if ok else "FAILED  ") + what + (f": {detail}" if detail and not ok else ""), flush=True)
    return ok


# ---- Inputs and the Linux outputs ----------------------------------------------------------------

shutil.rmtree(work, ignore_errors=True)
inputs = os.path.join(work, "in")
os.makedirs(inputs)
for path in sorted(glob.glob(os.path.join(source_dir, "fuzz/corpus/*/*"))):
    shutil.copy(path, os.path.join(inputs, f"{os.path.basename(os.path.dirname(path))}-{os.path.basename(path)}.qadb"))
example = os.path.join(inputs, "every-type.qadb")
shutil.copy(os.path.join(source_dir, "examples/every-type.qadb"), example)
shutil.copy(example, os.path.join(inputs, "Zoë.qadb"))
with open(os.path.join(inputs, "not-a-database.qadb"), "w") as f:
    f.write("not a database\n")
subprocess.run([make_reference_table, "--records", "100000", f"{work}/reference.csv", f"{work}/reference.fields"],
               check=True, stdout=subprocess.DEVNULL)
subprocess.run([qadb, "make", f"{work}/reference.csv", "--fields", f"{work}/reference.fields", "-o",
                os.path.join(inputs, "reference.qadb")], check=True)
# Values that are not what their type says, kept as text with a warning.
with open(f"{work}/odd.csv", "w") as f:
    f.write("Qty,When\n12,1994/03/07\nabc,1994/13/07\n7,\n")
subprocess.run([qadb, "make", f"{work}/odd.csv", "--types", "number:0,date", "--as-given", "-o",
                os.path.join(inputs, "odd.qadb")], check=True)
# Cut right after the describing blocks (a database's beginning, no record), and among the records.
for name, source, size in (("damaged-before-records.qadb", example, 4088),
                           ("damaged-records.qadb", os.path.join(inputs, "reference.qadb"), 60000)):
    with open(source, "rb") as f, open(os.path.join(inputs, name), "wb") as g:
        g.write(f.read(size))
databases = sorted(glob.glob(os.path.join(inputs, "*.qadb")))

# Each case: its name, the page's options, the tool's options and the databases it covers.
CASES = [
    ("csv", {"format": "csv"}, ["--format", "csv"], None),
    ("tsv", {"format": "tsv"}, ["--format", "tsv"], None),
    ("jsonl", {"format": "jsonl"}, ["--format", "jsonl"], None),
    ("sql-sqlite", {"format": "sql", "dialect": "sqlite"}, ["--format", "sql", "--dialect", "sqlite"], None),
    ("sql-postgresql", {"format": "sql", "dialect": "postgresql"}, ["--format", "sql", "--dialect", "postgresql"],
     None),
    ("sql-mysql", {"format": "sql", "dialect": "mysql"}, ["--format", "sql", "--dialect", "mysql"], None),
    ("display", {"format": "csv", "values": "display"}, ["--format", "csv", "--values", "display"], None),
    ("encoding-auto", {"format": "csv", "values": "display", "encoding": "auto"},
     ["--format", "csv", "--values", "display", "--encoding", "auto"], None),
    ("salvage", {"format": "jsonl", "salvage": True}, ["--format", "jsonl", "--salvage"], None),
    ("no-header-limit", {"format": "tsv", "header": False, "limit": 2}, ["--format", "tsv", "--no-header",
                                                                        "--limit", "2"], None),
    ("sqlite", {"format": "sqlite"}, ["--format", "sqlite"], None),
    ("xlsx", {"format": "xlsx"}, ["--format", "xlsx"], None),
] + [(f"encoding-{e}", {"format": "csv", "values": "display", "encoding": e},
      ["--format", "csv", "--values", "display", "--encoding", e], [example]) for e in ("cp850", "cp1252", "latin1",
                                                                                     "raw")] + [
    # The CSV and naming options, on the example.
    ("csv-semicolon-crlf-null", {"format": "csv", "delimiter": ";", "quote": "nonnumeric", "nullText": "NULL",
                                 "crlf": True},
     ["--format", "csv", "--delimiter", ";", "--quote", "nonnumeric", "--null", "NULL", "--crlf"], [example]),
    ("csv-tab-all-empty", {"format": "csv", "delimiter": "\t", "quote": "all", "emptyText": "empty", "bom": True},
     ["--format", "csv", "--delimiter", "tab", "--quote", "all", "--empty-text", "empty", "--bom"], [example]),
    ("sql-snake-replace", {"format": "sql", "dialect": "postgresql", "names": "snake", "ifExists": "replace"},
     ["--format", "sql", "--dialect", "postgresql", "--names", "snake", "--if-exists", "replace"], [example]),
    ("jsonl-lower", {"format": "jsonl", "names": "lower"}, ["--format", "jsonl", "--names", "lower"], [example]),
    ("tsv-columns-offset", {"format": "tsv", "columns": "Born,1,Count", "offset": 1, "limit": 2},
     ["--format", "tsv", "--columns", "Born,1,Count", "--offset", "1", "--limit", "2"], [example]),
]


def linux_outputs(name, options, only):
    folder = os.path.join(work, "linux", name)
    os.makedirs(folder)
    done = subprocess.run([qadb, "export", *(only or databases), "-o", folder, "-q", *options],
                          capture_output=True, text=True)
    return folder, done.stderr


# ---- The browser ---------------------------------------------------------------------------------

downloads = os.path.join(work, "downloads")
os.makedirs(downloads)
driver = start_chromium(downloads=downloads, logs=True)
page_url = "file://" + page


def wait_for(condition, what, seconds=300):
    return wait_in(driver, condition, what, seconds)


def wait_idle(seconds=300):
    wait_for("return document.body.dataset.state === 'idle'", "the page to be idle", seconds)


def set_options(options):
    merged = {"format": "csv", "dialect": "sqlite", "encoding": "cp437", "values": "stored", "header": True,
              "bom": False, "salvage": False, "limit": None, "delimiter": ",", "quote": "minimal", "nullText": "",
              "crlf": False, "emptyText": "null", "names": "as-is", "ifExists": "", "offset": None,
              "columns": ""}
    merged.update(options)
    driver.execute_script("""
        const o = arguments[0];
        const set = (id, property, value) => {
          const e = document.getElementById(id);
          e[property] = value;
          e.dispatchEvent(new Event('change', {bubbles: true}));
        };
        set('format', 'value', o.format);
        set('dialect', 'value', o.dialect);
        set('encoding', 'value', o.encoding);
        document.querySelector(`input[name=values][value=${o.values}]`).click();
        set('header', 'checked', o.header);
        set('bom', 'checked', o.bom);
        set('salvage', 'checked', o.salvage);
        set('limit', 'value', o.limit === null ? '' : String(o.limit));
        set('delimiter', 'value', o.delimiter);
        set('quote', 'value', o.quote);
        set('null-text', 'value', o.nullText);
        set('crlf', 'checked', o.crlf);
        set('empty-text', 'checked', o.emptyText === 'empty');
        set('names', 'value', o.names);
        set('if-exists', 'value', o.ifExists);
        set('offset', 'value', o.offset === null ? '' : String(o.offset));
        set('columns', 'value', o.columns);
    """, merged)


def take_download(name):
    """Waits for the one download in the folder and moves it to `name` in the work folder."""
    end = time.time() + 300
    while time.time() < end:
        done = [f for f in os.listdir(downloads) if not f.endswith(".crdownload")]
        if done and not [f for f in os.listdir(downloads) if f.endswith(".crdownload")]:
            target = os.path.join(work, name)
            shutil.move(os.path.join(downloads, done[0]), target)
            return target
        time.sleep(0.1)
    raise TimeoutError("a download")


def convert_and_download(name, options):
    set_options(options)
    driver.find_element(By.ID, "convert-all").click()
    wait_for("return document.body.dataset.seconds", "the conversion", 600)
    wait_idle()
    driver.find_element(By.ID, "zip-all").click()
    archive = take_download(name + ".zip")
    folder = os.path.join(work, "page", name)
    with zipfile.ZipFile(archive) as z:
        z.extractall(folder)
    os.remove(archive)
    driver.execute_script("delete document.body.dataset.seconds")
    return folder


def cancel_at_first_progress(button):
    """Clicks the button and Cancel at the first progress the worker reports, while it still writes."""
    driver.execute_script("""
        const text = document.getElementById('progress-text');
        const watch = new MutationObserver(() => {
          watch.disconnect();
          document.getElementById('cancel').click();
        });
        watch.observe(text, {childList: true, characterData: true, subtree: true});
        document.getElementById(arguments[0]).click();
    """, button)


def sqlite_rows(path):
    db = sqlite3.connect(path)
    tables = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
    content = {}
    for table in tables:
        columns = [r[1] for r in db.execute(f'PRAGMA table_info("{table}")')]
        types = [r[2] for r in db.execute(f'PRAGMA table_info("{table}")')]
        picks = ", ".join(f'"{c}", typeof("{c}")' for c in columns)
        content[table] = (columns, types, db.execute(f'SELECT {picks} FROM "{table}" ORDER BY rowid').fetchall())
    db.close()
    return content


def workbook_cells(path):
    """Each sheet's cells: value, type and number format. Read-only openpyxl pads the rows to the
    range a sheet declares (which the page's workbooks leave out), so the empty cells at the end of
    a row and the empty rows at the end of a sheet are not counted."""
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = {}
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows():
            cells = [(c.value, c.data_type, c.number_format) for c in row]
            while cells and cells[-1][0] is None:
                cells.pop()
            rows.append(cells)
        while rows and not rows[-1]:
            rows.pop()
        sheets[sheet.title] = rows
    book.close()
    return sheets


def same(kind, left, right):
    if kind == "sqlite":
        return sqlite_rows(left) == sqlite_rows(right)
    if kind == "xlsx":
        return workbook_cells(left) == workbook_cells(right)
    with open(left, "rb") as a, open(right, "rb") as b:
        return a.read() == b.read()


try:
    driver.get(page_url)
    wait_for("return document.body.dataset.state === 'idle' || document.body.dataset.state === 'broken'",
             "the page to start", 60)
    check(driver.execute_script("return document.body.dataset.state") == "idle", "the page starts from file://")
    driver.find_element(By.ID, "files").send_keys("\n".join(databases))
    wait_idle()

    # What the cards say of the files that do not open, in the tool's words.
    for name, kind in (("not-a-database.qadb", "not-a-database"), ("damaged-before-records.qadb", "cut-short"),
                       ("damaged-records.qadb", "damaged")):
        info = subprocess.run([qadb, "info", name], capture_output=True, text=True, cwd=inputs)
        said = (info.stderr.strip().removeprefix("qadb: ") or
                [line.split(None, 1)[1] for line in info.stdout.splitlines() if line.startswith("damaged:")][0])
        state, text = driver.execute_script("""
            const card = [...document.querySelectorAll('.database')].find((c) => c.dataset.name === arguments[0]);
            return [card.dataset.state, card.querySelector('.messages').textContent];
        """, name)
        check(state == kind and said in text, f"{name}: {kind}, in the tool's words", f"{state}: {text!r} ({said!r})")

    for name, page_options, tool_options, only in CASES:
        if only:
            continue
        kind = page_options["format"] if page_options["format"] in ("sqlite", "xlsx") else "text"
        linux, stderr = linux_outputs(name, tool_options, only)
        ours = convert_and_download(name, page_options)
        expected, got = sorted(os.listdir(linux)), sorted(os.listdir(ours))
        missing = sorted(set(expected) ^ set(got))
        differing = [f for f in expected if f in got and not same(kind, os.path.join(linux, f), os.path.join(ours, f))]
        check(not missing and not differing and expected, f"{name}: {len(expected)} outputs equal to qadb export's",
              f"missing or extra {missing[:5]}, differing {differing[:5]}")
        if name == "csv":
            # The tool's warnings, beside the database they concern.
            said = [line.removeprefix("qadb: warning: ").replace(inputs + "/", "") for line in stderr.splitlines()
                    if "odd.qadb" in line]
            shown = driver.execute_script("""
                const card = [...document.querySelectorAll('.database')].find((c) => c.dataset.name === 'odd.qadb');
                return [...card.querySelectorAll('.warning')].map((p) => p.textContent);
            """)
            check(said and shown == said, "odd.qadb: the tool's warnings beside it", f"{shown} against {said}")

    # Encodings and CSV's byte-order mark on the example, picked as a folder that also holds, in a
    # folder of its own, a file that is not a database.
    folder = os.path.join(work, "folder")
    os.makedirs(os.path.join(folder, "inside"))
    shutil.copy(example, folder)
    shutil.copy(os.path.join(source_dir, "examples/every-type.csv"), os.path.join(folder, "inside"))
    driver.get(page_url)
    wait_idle(60)
    driver.find_element(By.ID, "folder").send_keys(folder)
    wait_for("return document.querySelectorAll('.database').length === 2", "the folder's files", 60)
    wait_idle()
    cards = driver.execute_script(
        "return [...document.querySelectorAll('.database')].map((c) => [c.dataset.name, c.dataset.state])")
    check(sorted(cards) == [["every-type.csv", "not-a-database"], ["every-type.qadb", "whole"]],
          "a folder: its database read, the file that is not one named and skipped", str(cards))
    for name, page_options, tool_options, only in CASES:
        if not only:
            continue
        linux, _ = linux_outputs(name, tool_options, only)
        ours = convert_and_download(name, page_options)
        expected = sorted(os.listdir(linux))
        check(expected and expected == sorted(os.listdir(ours)) and
              all(same("text", os.path.join(linux, f), os.path.join(ours, f)) for f in expected),
              f"{name}: the output equals qadb export's", f"{expected} against {sorted(os.listdir(ours))}")
    ours = convert_and_download("bom", {"format": "csv", "bom": True})
    with open(os.path.join(ours, "every-type.csv"), "rb") as f, open(os.path.join(work, "linux/csv/every-type.csv"),
                                                                       "rb") as g:
        check(f.read() == b"\xef\xbb\xbf" + g.read(), "bom: the CSV after a UTF-8 byte-order mark")

    # Cancel, on the reference table.

    driver.get(page_url)
    wait_idle(60)
    driver.find_element(By.ID, "files").send_keys(os.path.join(inputs, "reference.qadb"))
    wait_idle()
    set_options({"format": "sqlite"})
    cancel_at_first_progress("convert-all")
    time.sleep(0.5)
    wait_idle()
    state, links = driver.execute_script(
        "return [document.querySelector('.database').dataset.output, document.querySelectorAll('a.download').length]")
    time.sleep(1)
    check(state == "cancelled" and links == 0 and not os.listdir(downloads)
          and driver.find_element(By.ID, "zip-all").get_attribute("disabled") is not None,
          "Cancel leaves no output and no download", f"{state}, {links} links, {os.listdir(downloads)}")
    set_options({"format": "csv"})
    driver.execute_script("delete document.body.dataset.seconds")
    driver.find_element(By.ID, "convert-all").click()
    wait_for("return document.body.dataset.seconds", "the conversion after Cancel", 300)
    check(driver.execute_script("return document.querySelector('.database').dataset.output") == "done",
          "a conversion after Cancel completes")

    # Accessibility: axe-core in the page, with the example shown.
    driver.get(page_url)
    wait_idle(60)
    driver.find_element(By.ID, "files").send_keys(example)
    wait_idle()
    set_options({"format": "xlsx"})
    driver.find_element(By.ID, "convert-all").click()
    wait_for("return document.body.dataset.seconds", "the example's conversion")
    wait_idle()
    with open(os.path.join(source_dir, "web/node_modules/axe-core/axe.min.js")) as f:
        driver.execute_script(f.read())
    violations = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document).then((r) => done(r.violations.map((v) => [v.id, v.impact, v.nodes.length])));
    """)
    serious = [v for v in violations if v[1] in ("serious", "critical")]
    check(not serious, "axe-core finds no serious or critical violation", json.dumps(serious))
    # The whole page in the picture: the window as tall as the page.
    driver.set_window_size(1280, driver.execute_script("return document.documentElement.scrollHeight") + 120)
    time.sleep(0.3)
    driver.save_screenshot(os.path.join(work, "qadb-page.png"))
    check(os.path.getsize(os.path.join(work, "qadb-page.png")) > 0, f"screenshot saved: {work}/qadb-page.png")

    # No request left the page: every one the performance log shows is the page's own file or data
    # the page made itself (blob:, data:).
    requests = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            url = message["params"]["request"]["url"]
            if url != page_url and not url.startswith(("blob:", "data:")):
                requests.append(url)
    check(not requests, "no network request", ", ".join(requests[:5]))

    # Straight into a folder. The picker cannot be answered in a test, and a page from file:// has
    # no origin private file system; served from 127.0.0.1 the page has one, and the picker is
    # stubbed to give its root: the handle, its writable streams and the writes are the browser's.
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet,
                                                                                directory=os.path.dirname(page)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        driver.get(f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(page)}")
        wait_idle(60)
        driver.execute_script("window.showDirectoryPicker = () => navigator.storage.getDirectory()")
        driver.find_element(By.ID, "files").send_keys("\n".join([example, os.path.join(inputs, "reference.qadb")]))
        wait_idle()
        set_options({"format": "csv"})
        driver.find_element(By.ID, "convert-to-folder").click()
        wait_for("return document.body.dataset.seconds", "the conversion into a folder", 300)
        wait_idle()
        written = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const root = await navigator.storage.getDirectory();
              const files = {};
              for await (const [name, handle] of root.entries()) {
                const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                let text = '';
                for (let at = 0; at < bytes.length; at += 65536) {
                  text += String.fromCharCode(...bytes.subarray(at, at + 65536));
                }
                files[name] = btoa(text);
              }
              return files;
            })().then(done, (error) => done({error: String(error)}));
        """)
        expected = {}
        for name in ("every-type.csv", "reference.csv"):
            with open(os.path.join(work, "linux/csv", name), "rb") as f:
                expected[name] = f.read()
        got = {name: base64.b64decode(text) for name, text in written.items() if name != "error"}
        check(got == expected, "into a folder: the outputs written there equal qadb export's",
              f"{sorted(written)}: {[(n, len(b), len(expected.get(n, b''))) for n, b in got.items()]}")
        # Cancelled at its first progress: the outputs begun are removed, the folder is as it was.
        driver.execute_script("delete document.body.dataset.seconds")
        cancel_at_first_progress("convert-to-folder")
        wait_for("return document.body.dataset.seconds", "the cancelled conversion into a folder", 300)
        wait_idle()
        names = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const names = [];
              for await (const name of (await navigator.storage.getDirectory()).keys()) names.push(name);
              return names.sort();
            })().then(done, (error) => done([String(error)]));
        """)
        check(names == sorted(expected), "into a folder: Cancel leaves no file there", str(names))
    finally:
        server.shutdown()
finally:
    driver.quit()

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
