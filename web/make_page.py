#!/usr/bin/env python3
"""Puts the page together as one self-contained file: page.html with its style and script inlined,
the notices of the packages it carries, and the worker's script (fflate, sql.js with its wasm, the
outputs made here, the qadb module with its own wasm, the example database it warms up on)
gzipped and in base64, which the page unpacks into a worker. Nothing is fetched.

usage: make_page.py --page page.html --worker qadb_wasm.js --npm node_modules --output qadb.html
"""
import argparse
import base64
import gzip
import os


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--worker", required=True)
    parser.add_argument("--npm", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(args.page))

    with open(os.path.join(args.npm, "sql.js/dist/sql-wasm.wasm"), "rb") as f:
        sqlite_wasm = base64.b64encode(f.read()).decode("ascii")
    with open(os.path.join(here, "..", "examples", "every-type.qadb"), "rb") as f:
        warm_up = base64.b64encode(f.read()).decode("ascii")
    worker = "\n;\n".join([
        read(os.path.join(args.npm, "fflate/umd/index.js")),
        read(os.path.join(args.npm, "sql.js/dist/sql-wasm.js")),
        f'const SQLITE_WASM_BASE64 = "{sqlite_wasm}";',
        f'const WARM_UP_DATABASE = "{warm_up}";',
        read(os.path.join(here, "sqlite_output.js")),
        read(os.path.join(here, "xlsx_output.js")),
        read(args.worker),
        read(os.path.join(here, "worker.js")),
    ])
    packed = base64.b64encode(gzip.compress(worker.encode("utf-8"), 9, mtime=0)).decode("ascii")

    # The notices of the packages the page carries, as their licenses ask.
    notices = "\n\n".join(f"{name}:\n{read(os.path.join(args.npm, name, 'LICENSE')).strip()}"
                           for name in ("sql.js", "fflate"))
    page = read(args.page)
    for marker, text in (("/*PAGE_CSS*/", read(os.path.join(here, "page.css"))),
                         ("PACKAGE_NOTICES", notices.replace("--", "- -")),
                         ("/*PAGE_JS*/", read(os.path.join(here, "page.js"))),
                         ("WORKER_SOURCE", packed)):
        if marker not in page:
            raise SystemExit(f"make_page: {args.page} has no {marker}")
        if "</script" in text.lower() or "</style" in text.lower():
            raise SystemExit(f"make_page: a part for {marker} would end its element early")
        page = page.replace(marker, text, 1)
    with open(args.output + ".new", "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(args.output + ".new", args.output)


if __name__ == "__main__":
    main()
