"""The GIL is released while the filter reads: two threads reading two databases run at once."""

import threading
import time

import qadb
from conftest import make_database

RECORDS = 100_000


def big_database(path):
    rows = [["Name", "Note", "Count"]] + [[f"name {i}", "a note " * 8, str(i)] for i in range(RECORDS)]
    return make_database(path, rows, ["text", "text", "number"])


def read_side_by_side(paths):
    spans, results = {}, {}
    start = threading.Barrier(2)

    def read(name, call):
        start.wait()
        begin = time.perf_counter()
        results[name] = call()
        spans[name] = (begin, time.perf_counter())

    calls = {
        "pandas": lambda: len(qadb.read_pandas(paths[0])),
        "count": lambda: qadb.open(paths[1]).count(),
    }
    threads = [threading.Thread(target=read, args=item) for item in calls.items()]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == {"pandas": RECORDS, "count": RECORDS}
    (a0, a1), (b0, b1) = spans.values()
    return a0 < b1 and b0 < a1


def test_two_threads_read_at_once(tmp_path):
    paths = [big_database(tmp_path / f"db{i}.qadb") for i in range(2)]
    # Each started before the other ended: held by one thread, the GIL would make one wait for the
    # other's whole read, every time. (A machine busy elsewhere may start the second thread late
    # once, so three tries.)
    assert any(read_side_by_side(paths) for _ in range(3))
