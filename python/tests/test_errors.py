"""Every failure is an exception, from open, read_pandas and export alike; none is a partial
result."""

import os
from pathlib import Path

import pytest

import qadb


READERS = {
    "open": lambda path, out, **kw: qadb.open(path, **kw),
    "read_pandas": lambda path, out, **kw: qadb.read_pandas(path, **kw),
    "export": lambda path, out, **kw: qadb.export(path, out / "out.csv", **kw),
}


@pytest.fixture(params=list(READERS))
def read(request, tmp_path_factory):
    out = tmp_path_factory.mktemp("out")

    def call(path, **options):
        try:
            return READERS[request.param](path, out, **options)
        except Exception:
            assert not any(out.iterdir()), "a failed export left a file behind"
            raise

    call.name = request.param
    return call


def test_missing_file(read, tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        read(tmp_path / "missing.qadb")
    assert caught.value.filename == str(tmp_path / "missing.qadb")


def test_directory(read, tmp_path):
    with pytest.raises(IsADirectoryError):
        read(tmp_path)


def test_unreadable_file(read, tmp_path, example):
    path = tmp_path / "locked.qadb"
    path.write_bytes(example.read_bytes())
    path.chmod(0)
    if os.geteuid() != 0:
        with pytest.raises(PermissionError):
            read(path)
        return
    # Root reads every file: the same call, made by the user nobody, to whom this one is closed.
    import subprocess
    import sys

    for folder in [tmp_path, *tmp_path.parents]:  # nobody passes through to the file
        if folder.stat().st_mode & 0o001:
            break
        folder.chmod(folder.stat().st_mode | 0o011)
    script = (
        "import qadb, sys\n"
        "from test_errors import READERS\n"
        "try:\n"
        "    READERS[sys.argv[1]](sys.argv[2], __import__('pathlib').Path(sys.argv[3]))\n"
        "except PermissionError:\n"
        "    print('PermissionError')\n"
    )
    out = tmp_path / "out"
    out.mkdir()
    out.chmod(0o777)
    here = os.path.dirname(os.path.abspath(__file__))
    package = os.path.dirname(os.path.dirname(os.path.abspath(qadb.__file__)))
    if not all(os.stat(p).st_mode & 0o005 == 0o005 for p in [package, *Path(package).parents]):
        pytest.skip("the qadb package is not where the user nobody can read it (a private folder)")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([here, package]))
    ran = subprocess.run(
        ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/python3", "-c", script,
         read.name, str(path), str(out)],
        capture_output=True, text=True, env=env, cwd="/",
    )
    assert ran.stdout == "PermissionError\n", ran.stderr


@pytest.mark.parametrize("content", [b"", b"Name,Count\nAda,1\n", b"\x00" * 4096])
def test_not_a_database(read, tmp_path, content):
    path = tmp_path / "other.qadb"
    path.write_bytes(content)
    with pytest.raises(qadb.NotADatabase) as caught:
        read(path)
    assert caught.value.filename == str(path) and "not a Q&A database" in str(caught.value)
    assert isinstance(caught.value, qadb.Error)


@pytest.mark.parametrize(
    "options, message",
    [
        ({"encoding": "ebcdic"}, "ebcdic"),
        ({"values": "typed"}, "values must be"),
        # The names the tool takes for the bytes unchanged: all of them, not raw alone (utf8 gave
        # U+FFFD for every byte that is not UTF-8, without a word).
        ({"encoding": "raw"}, "encoding='raw' gives bytes, not text"),
        ({"encoding": "utf8"}, "encoding='utf8' gives bytes, not text"),
        ({"encoding": "UTF-8"}, "encoding='UTF-8' gives bytes, not text"),
        ({"encoding": "RAW"}, "encoding='RAW' gives bytes, not text"),
    ],
)
def test_arguments_it_cannot_use(read, example, options, message):
    if options.get("encoding", "").lower() in ("raw", "utf8", "utf-8") and read.name == "export":
        pytest.skip("export to CSV takes raw bytes, as the tool does")
    with pytest.raises(ValueError, match=message):
        read(example, **options)


def test_filter_that_cannot_be_loaded(tmp_path, example):
    # The filter is loaded once per process: a fresh interpreter sees QADB_FILTER.
    import subprocess
    import sys

    script = "import qadb\ntry:\n  qadb.open(%r)\nexcept OSError as e:\n  print('OSError', e)\n" % str(example)
    env = dict(os.environ, QADB_FILTER=str(tmp_path / "libnothing.so"))
    out = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True, check=True)
    assert out.stdout.startswith("OSError") and "cannot use the filter" in out.stdout


@pytest.fixture
def damaged(make_db, tmp_path):
    # Cut short, the file ends inside the block of record 39.
    path = make_db([["Name", "Note"]] + [[f"n{i}", f"note {i}"] for i in range(50)], ["text", "text"])
    cut = tmp_path / "cut.qadb"
    cut.write_bytes(path.read_bytes()[:4900])
    return cut


def test_damaged_database(damaged, tmp_path):
    for read in (qadb.read_pandas, lambda p: qadb.open(p).count(), lambda p: qadb.export(p, tmp_path / "out.csv")):
        with pytest.raises(qadb.DamagedDatabase) as caught:
            read(damaged)
        assert caught.value.record == 39 and caught.value.filename == str(damaged)
        assert "record 39 is cut short" in str(caught.value)
    assert not (tmp_path / "out.csv").exists()


def test_database_cut_before_its_first_record(make_db, tmp_path, read):
    # Cut where its first record block begins: the describing blocks are whole, no record is.
    whole = make_db([["Name"], ["Ada"]], ["text"]).read_bytes()
    first = 3584  # the block chain's start; each header holds its length at 4 and its kind at 10
    while whole[first + 10] != 1:
        first += int.from_bytes(whole[first + 4 : first + 6], "little")
    cut = tmp_path / "cut.qadb"
    cut.write_bytes(whole[:first])
    with pytest.raises(qadb.DamagedDatabase, match="before the first record") as caught:
        read(cut)
    assert caught.value.record == 1


def test_damaged_database_rows_stop_before_the_damage(damaged):
    rows = []
    with pytest.raises(qadb.DamagedDatabase, match="record 39"):
        for row in qadb.open(damaged):
            rows.append(row)
    assert rows == [(f"n{i}", f"note {i}") for i in range(38)]
    # The whole records before it can be read.
    assert qadb.read_pandas(damaged, nrows=38)["Name"].iloc[-1] == "n37"
    with pytest.raises(qadb.DamagedDatabase):
        qadb.read_pandas(damaged, nrows=39)


def test_salvage_writes_the_whole_records(damaged, tmp_path):
    with pytest.warns(RuntimeWarning, match="record 39 is cut short"):
        written = qadb.export(damaged, tmp_path / "out.csv", salvage=True)
    lines = (tmp_path / "out.csv").read_text().splitlines()
    assert lines[0] == "Name,Note" and len(lines) == written + 1 and lines[-1] == "n37,note 37"


@pytest.mark.parametrize("options", [{"values": "DISPLAY"}, {"values": "Stored"}, {"encoding": "CP437"}])
def test_names_in_any_letter_case_as_the_tool_takes_them(read, example, options):
    assert read(example, **options) is not None


def test_chunks_stop_before_the_damage(damaged):
    chunks = []
    with pytest.raises(qadb.DamagedDatabase, match="record 39"):
        for chunk in qadb.read_pandas(damaged, chunksize=10):
            chunks.append(chunk)
    # The chunks before the one that would hold record 39, whole.
    assert [len(c) for c in chunks] == [10, 10, 10] and chunks[-1]["Name"].iloc[-1] == "n29"


@pytest.fixture
def zeroed(make_db, tmp_path):
    # A number last: a record whose end the zeros hit no longer reads as its types.
    rows = [[f"n{i}", str(i + 1)] for i in range(200)]
    zeroed = bytearray(make_db([["Name", "N"]] + rows, ["text", "number:0"]).read_bytes())
    zeroed[5120:5632] = bytes(512)  # a bad sector, read as zeros
    path = tmp_path / "zeroed.qadb"
    path.write_bytes(bytes(zeroed))
    return path, [(name, int(n)) for name, n in rows]


def check_recovered(got, rows):
    """In file order, each one a record of the database, the chain's unmarked, the rest marked."""
    places = [rows.index(row[:2]) for row in got]
    assert places == sorted(places) and len(places) > 150
    marks = [row[2] for row in got]
    first_marked = next(i for i, mark in enumerate(marks) if mark is not None)
    assert all(mark is None for mark in marks[:first_marked])
    assert all(mark is not None and int(mark) > 5632 for mark in marks[first_marked:])


def test_recover_reads_the_records_past_a_sector_of_zeros(zeroed, tmp_path):
    path, rows = zeroed
    with pytest.raises(qadb.DamagedDatabase, match=r"the chain ends at byte \d+.*recover=True reads them"):
        qadb.export(path, tmp_path / "plain.csv")
    with pytest.warns(RuntimeWarning, match="records recovered"):
        written = qadb.export(path, tmp_path / "out.csv", recover=True)
    lines = (tmp_path / "out.csv").read_text().splitlines()
    assert lines[0] == "Name,N,qadb_recovered_at" and len(lines) == written + 1
    got = [line.split(",") for line in lines[1:]]
    check_recovered([(name, int(n), mark or None) for name, n, mark in got], rows)


def test_recover_in_open_and_read_pandas(zeroed):
    path, rows = zeroed
    with pytest.raises(qadb.DamagedDatabase):
        qadb.open(path).count()
    with qadb.open(path, recover=True) as db:
        assert db.columns == ["Name", "N", "qadb_recovered_at"]
        got = list(db)
        assert len(db) == len(got)
    check_recovered(got, rows)
    frame = qadb.read_pandas(path, recover=True)
    assert list(frame.columns) == ["Name", "N", "qadb_recovered_at"] and str(frame["qadb_recovered_at"].dtype) == "Int64"
    marks = [None if frame["qadb_recovered_at"].isna()[i] else int(frame["qadb_recovered_at"][i]) for i in range(len(frame))]
    assert list(zip(frame["Name"], frame["N"], marks)) == got
    chunks = list(qadb.read_pandas(path, recover=True, chunksize=50))
    assert sum(len(chunk) for chunk in chunks) == len(got)
