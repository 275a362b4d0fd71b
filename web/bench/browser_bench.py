#!/usr/bin/python3
"""The page's speed and memory in headless Chromium, against the Linux qadb in the same run.

Makes reference tables (make_reference_table, then `qadb make`): one of RECORDS records, timed to
CSV through the page (from the click on Convert to the output's Blob, as the page measures it, in
a fresh page once it has warmed up) and through `qadb export -j 1` (the fastest of RUNS each),
and apart the page's description before it (from the file's pick to the page's idle: the chain
walk, which the export then takes, and the preview); and a small (about 10 MB) and a large (about
1 GB) one, converted to CSV by the page, each in a fresh page, for the wasm heap's size afterwards
(it only grows, so that is its peak).

usage: browser_bench.py QADB MAKE_REFERENCE_TABLE PAGE WORK_DIR [--records N] [--runs R]
                        [--small-records N] [--large-records N]
"""
import argparse
import os
import subprocess
import sys
import time

from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from page_driver import start_chromium, wait_for  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("qadb")
parser.add_argument("make_reference_table")
parser.add_argument("page")
parser.add_argument("work")
parser.add_argument("--records", type=int, default=1000000)
parser.add_argument("--runs", type=int, default=3)
parser.add_argument("--small-records", type=int, default=70000)
parser.add_argument("--large-records", type=int, default=7000000)
args = parser.parse_args()
os.makedirs(args.work, exist_ok=True)


def table(records):
    path = os.path.join(args.work, f"reference-{records}.qadb")
    if not os.path.exists(path):
        csv, fields = path + ".csv", path + ".fields"
        subprocess.run([args.make_reference_table, "--records", str(records), csv, fields], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([args.qadb, "make", csv, "--fields", fields, "-o", path], check=True)
        os.remove(csv)
    return path


def linux_seconds(path):
    best = None
    for run in range(args.runs):
        out = os.path.join(args.work, f"linux-{run}.csv")
        start = time.perf_counter()
        subprocess.run([args.qadb, "export", path, "-j", "1", "-q", "-o", out], check=True)
        seconds = time.perf_counter() - start
        os.remove(out)
        best = seconds if best is None else min(best, seconds)
    return best


def page_run(driver, path):
    """Converts the database to CSV in a fresh page; (seconds, heap bytes, output bytes)."""
    driver.get("file://" + os.path.abspath(args.page))
    # As a person would: the file picked once the page has started and warmed its code up.
    wait_for(driver, "return document.body.dataset.state === 'idle' && document.body.dataset.warm", "the page")
    picked = time.perf_counter()
    driver.find_element(By.ID, "files").send_keys(os.path.abspath(path))
    wait_for(driver, "return document.body.dataset.state === 'idle'", "the database's description", 3600)
    described = time.perf_counter() - picked
    driver.execute_script("document.getElementById('format').value = 'csv';"
                          "document.getElementById('encoding').value = 'cp437'")
    driver.find_element(By.ID, "convert-all").click()
    seconds = float(wait_for(driver, "return document.body.dataset.seconds", "the conversion", 3600))
    heap = int(driver.execute_script("return document.body.dataset.heap"))
    size = driver.execute_script("return databases[0].outputs[0].blob.size")
    return seconds, heap, size, described


reference = table(args.records)
linux = linux_seconds(reference)
driver = start_chromium()
try:
    runs = [page_run(driver, reference) for _ in range(args.runs)]
    page = min(run[0] for run in runs)
    print(f"{args.records} records ({os.path.getsize(reference) / 1e6:.0f} MB) to CSV: "
          f"page {page:.2f} s ({args.records / page:,.0f} records/s), qadb export -j 1 {linux:.2f} s "
          f"({args.records / linux:,.0f} records/s): the page takes {page / linux:.2f}x; "
          f"before it, the description when the file is picked (its chain walk and preview) "
          f"{min(run[3] for run in runs):.2f} s")
    for records in (args.small_records, args.large_records):
        path = table(records)
        seconds, heap, size, _ = page_run(driver, path)
        print(f"{records} records ({os.path.getsize(path) / 1e6:.0f} MB) to CSV ({size / 1e6:.0f} MB) in "
              f"{seconds:.1f} s: wasm heap {heap / 2**20:.0f} MiB")
finally:
    driver.quit()
