"""Threads: the GIL is released while the filter reads, so two threads reading two databases run
at once; one iterator shared by threads gives each row once and whole, and closing the database
stops its iterations, even one going on in another thread."""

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


def test_one_iterator_shared_by_threads_gives_each_row_once_and_whole(tmp_path):
    path = big_database(tmp_path / "shared.qadb")
    with qadb.open(path) as db:
        rows = iter(db)
        taken = [[] for _ in range(4)]

        def take(mine):
            for row in rows:
                mine.append(row)

        threads = [threading.Thread(target=take, args=(mine,)) for mine in taken]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    every = [row for mine in taken for row in mine]
    assert len(every) == RECORDS
    # Whole rows: each one's cells belong together, never another row's or another column's.
    assert sorted(row[2] for row in every) == list(range(RECORDS))
    assert all(row == (f"name {row[2]}", "a note " * 8, row[2]) for row in every)


def test_close_stops_an_iteration_begun_before_it(tmp_path):
    path = big_database(tmp_path / "closing.qadb")
    db = qadb.open(path)
    rows = iter(db)
    first, closed = threading.Event(), threading.Event()
    outcome = {"count": 0}

    def read():
        try:
            for _ in rows:
                outcome["count"] += 1
                first.set()
                closed.wait()
        except ValueError as error:
            outcome["error"] = str(error)

    thread = threading.Thread(target=read)
    thread.start()
    first.wait()
    db.close()
    closed.set()
    thread.join()
    assert outcome == {"count": 1, "error": "I/O operation on a closed database"}
    with qadb.open(path) as other:
        waiting = iter(other)
    try:
        next(waiting)
    except ValueError as error:
        assert str(error) == "I/O operation on a closed database"
    else:
        raise AssertionError("an iteration of a closed database gave a row")


def test_close_while_other_threads_read(tmp_path):
    # Closing while threads are inside the iterator (the reading thread mid-batch): each thread
    # ends with the rows it had or with ValueError, never a crash (run under ASan too).
    path = big_database(tmp_path / "racing.qadb")
    for _ in range(5):
        db = qadb.open(path)
        rows = iter(db)
        ends = []

        def read():
            try:
                for _ in rows:
                    pass
                ends.append("ended")
            except ValueError:
                ends.append("closed")

        threads = [threading.Thread(target=read) for _ in range(3)]
        for thread in threads:
            thread.start()
        time.sleep(0.01)
        db.close()
        for thread in threads:
            thread.join()
        assert set(ends) <= {"closed", "ended"} and len(ends) == 3
