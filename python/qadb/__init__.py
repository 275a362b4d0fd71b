"""qadb: "Q&A Database" flat-file databases in Python.

The databases are read by qadb's own filter (``libqafilter.so``, shipped in this package), as the
``qadb`` command-line tool reads them:

>>> import qadb
>>> with qadb.open("people.qadb") as db:
...     print([f.column for f in db.fields], len(db))
...     for row in db:
...         print(row)
>>> frame = qadb.read_pandas("people.qadb", usecols=["Name", "Born"])
>>> qadb.export("people.qadb", "people.sqlite")

Values: with ``values="stored"`` (the default) a cell is a ``str``, ``int``, ``decimal.Decimal``,
``datetime.date`` or ``datetime.time`` as its field's type says, and ``None`` when it has no value
(an empty text too, unless ``empty_text="empty"``, which keeps it ``''``); a value that is not what
its type says stays a ``str``. ``values="display"`` gives every cell as
the text the filter shows.
"""

from __future__ import annotations

import os
import weakref
from typing import TYPE_CHECKING, Any, Callable, Iterator, NamedTuple, Sequence, Union

from . import _qadb
from ._errors import DamagedDatabase, Error, NotADatabase

if TYPE_CHECKING:
    import sqlite3

    import pandas


def _keep_empty_text(empty_text: str) -> bool:
    if empty_text not in ("null", "empty"):
        raise ValueError(f"empty_text must be 'null' or 'empty', not {empty_text!r}")
    return empty_text == "empty"

__all__ = [
    "Database",
    "DamagedDatabase",
    "Error",
    "Field",
    "NotADatabase",
    "connect",
    "export",
    "open",
    "read_pandas",
]

__version__ = "0.1.0"

PathLike = Union[str, "os.PathLike[str]"]


def _values_mode(values: str) -> str:
    """The values mode in any letter case, as the tool takes its --values."""
    return values.lower() if isinstance(values, str) else values


class Field(NamedTuple):
    """One field of a database.

    ``name`` is the field's name (empty for an unnamed field), ``column`` the column name qadb
    gives it (unique, never empty: ``field_N`` for an unnamed field), ``type`` its type in words,
    ``decimals`` the decimals of a number field (None when the value keeps its own) and
    ``grouping`` whether a number shows its digits grouped by three."""

    name: str
    column: str
    type: str
    decimals: int | None = None
    grouping: bool = False


class Database:
    """A database opened by :func:`open`; a context manager, and an iterable of its rows.

    Each iteration reads the file from its first record; rows are tuples with one value per
    field, in the order of :attr:`fields`. An iteration over a damaged database gives the whole
    rows before the first damaged record, then raises :class:`DamagedDatabase`."""

    def __init__(self, path: PathLike, encoding: str = "cp437", values: str = "stored",
                 empty_text: str = "null", recover: bool = False) -> None:
        self._closed = True  # until the file has opened
        self._path = os.fspath(path)
        self._encoding = encoding
        self._values = values = _values_mode(values)
        self._keep_empty_text = _keep_empty_text(empty_text)
        self._recover = bool(recover)
        table = _qadb.Table(self._path, encoding, values, self._recover)
        self._fields = tuple(Field(*field) for field in table.fields)
        self._settings: dict[str, Any] = table.settings
        self._count: int | None = None
        self._readers: weakref.WeakSet[Any] = weakref.WeakSet()  # its iterations, closed with it
        self._closed = False

    @property
    def path(self) -> str:
        """The database file's path."""
        return self._path

    @property
    def fields(self) -> tuple[Field, ...]:
        """The fields, in order."""
        return self._fields

    @property
    def columns(self) -> list[str]:
        """The column names, in order (as :func:`read_pandas` names the DataFrame's columns)."""
        return [field.column for field in self._fields]

    @property
    def settings(self) -> dict[str, Any]:
        """The database's display settings: ``currency_symbol``, ``currency_position``
        (``"before"``, ``"after"`` or ``"none"``), ``currency_space``, ``money_decimals``,
        ``decimal_comma``, ``time_format`` and ``date_format`` (the database's codes, as
        ``qadb make`` takes them)."""
        return dict(self._settings)

    @property
    def closed(self) -> bool:
        return self._closed

    def _check_open(self) -> None:
        if self._closed:
            raise ValueError("I/O operation on a closed database")

    def count(self) -> int:
        """The number of records (the file is read through once; the answer is kept)."""
        self._check_open()
        if self._count is None:
            self._count = _qadb.count(self._path, self._encoding, self._values, self._recover)
        return self._count

    def __len__(self) -> int:
        return self.count()

    def __iter__(self) -> Iterator[tuple[Any, ...]]:
        self._check_open()
        reader = _qadb.RowReader(self._path, self._encoding, self._values, self._keep_empty_text, self._recover)
        self._readers.add(reader)
        return reader

    def batches(self, size: int, **options: Any) -> Iterator[pandas.DataFrame]:
        """The records as DataFrames of ``size`` records each (the last may have fewer), as
        :func:`read_pandas` with ``chunksize=size`` builds them, with this database's encoding,
        values and empty text; ``options`` are read_pandas's others (``usecols``, ``nrows``,
        ``decimal``)."""
        self._check_open()
        return read_pandas(self._path, self._encoding, self._values, chunksize=size,
                           empty_text="empty" if self._keep_empty_text else "null", recover=self._recover,
                           **options)

    def close(self) -> None:
        """Closes the database; reading it afterwards raises ValueError, in an iteration begun
        before too."""
        self._closed = True
        for reader in list(self._readers):
            reader.close()

    def __enter__(self) -> Database:
        self._check_open()
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self._closed else f"{len(self._fields)} fields"
        return f"<qadb.Database {self._path!r} ({state})>"


def open(path: PathLike, encoding: str = "cp437", values: str = "stored",  # noqa: A001
         empty_text: str = "null", recover: bool = False) -> Database:
    """Opens a database and reads its field list.

    ``encoding`` is the database's code page (``cp437``, ``cp850``, ``cp1252`` or ``latin1``);
    ``values`` is ``"stored"`` for typed values or ``"display"`` for the filter's text;
    ``empty_text`` is ``"null"`` for an empty text as ``None`` (no value, as an empty number or
    date) or ``"empty"`` for ``''`` (stored values; display text keeps ``''``).

    Raises OSError (FileNotFoundError, PermissionError, IsADirectoryError, ...) when the file
    cannot be read, :class:`NotADatabase` when it is not a database, ValueError for an unknown
    encoding or values mode. A damaged database opens; counting it raises
    :class:`DamagedDatabase`, and iterating over it gives the rows before the first damaged record
    and then raises it.

    ``recover=True`` reads a damaged database as ``qadb export --recover`` does: the records the
    block chain does not reach are searched for too, the rows come in file order with a last
    column ``qadb_recovered_at`` (the byte position of a recovered record's block, ``None`` for
    the records the chain reaches), and no record raises :class:`DamagedDatabase` (the damaged
    ones are left out)."""
    return Database(path, encoding, values, empty_text, recover)


def read_pandas(
    path: PathLike,
    encoding: str = "cp437",
    values: str = "stored",
    usecols: Sequence[str | int] | Callable[[str], bool] | None = None,
    nrows: int | None = None,
    decimal: str = "float",
    empty_text: str = "null",
    chunksize: int | None = None,
    offset: int = 0,
    recover: bool = False,
) -> pandas.DataFrame | Iterator[pandas.DataFrame]:
    """Reads a database into a pandas DataFrame, column by column in C++.

    Columns: text as ``object`` columns of ``str`` (``None`` for no value, an empty text too unless
    ``empty_text="empty"``, as ``pandas.read_csv`` reads qadb's CSV), whole numbers as
    nullable ``Int64``, decimal numbers and money as ``float64`` (NaN for no value) or, with
    ``decimal="object"``, as exact ``decimal.Decimal`` objects, dates as ``datetime64[ns]`` (NaT
    for no value), times as ``datetime.time`` objects. A column holding a value that is not what
    its type says (or a date outside ``datetime64[ns]``) is an ``object`` column, the odd value a
    ``str``.

    ``usecols`` (column names, 0-based positions, or a callable given each column name) and
    ``nrows`` (at most so many records) work as in ``pandas.read_csv``; the columns keep the
    table's order. The errors are those of :func:`open`, and :class:`DamagedDatabase` when a
    record it would read is damaged (no partial DataFrame; ``nrows`` may stop before it).

    ``offset=N`` leaves out the first N records (``nrows`` counts from there), as ``--offset``.

    With ``chunksize=N`` it gives an iterator of DataFrames of N records each (the last may have
    fewer), their index going on from one to the next, as ``pandas.read_csv(chunksize=N)`` does;
    the file is read once, a chunk at a time, and :class:`DamagedDatabase` comes with the chunk
    that would hold the damaged record.

    ``recover=True`` is :func:`open`'s: the records off the chain too, in file order, with the
    column ``qadb_recovered_at`` (nullable ``Int64``)."""
    import pandas

    if decimal not in ("float", "object"):
        raise ValueError(f"decimal must be 'float' or 'object', not {decimal!r}")
    if nrows is not None and (isinstance(nrows, bool) or not isinstance(nrows, int) or nrows < 0):
        raise ValueError(f"nrows must be a whole number of 0 or more, not {nrows!r}")
    keep = _keep_empty_text(empty_text)
    if isinstance(offset, bool) or not isinstance(offset, int) or offset < 0:
        raise ValueError(f"offset must be a whole number of 0 or more, not {offset!r}")
    if chunksize is not None:
        if isinstance(chunksize, bool) or not isinstance(chunksize, int) or chunksize < 1:
            raise ValueError(f"chunksize must be a whole number of 1 or more, not {chunksize!r}")
        chunks = _qadb.ColumnChunks(os.fspath(path), encoding, _values_mode(values), usecols, nrows, decimal == "object", keep,
                                    chunksize, offset, bool(recover))
        return (_frame(pandas, columns, pandas.RangeIndex(start, start + rows)) for start, rows, columns in chunks)
    rows, columns = _qadb.read_columns(os.fspath(path), encoding, _values_mode(values), usecols, nrows, decimal == "object", keep,
                                       offset, bool(recover))
    return _frame(pandas, columns, pandas.RangeIndex(rows))


def _frame(pandas: Any, columns: list, index: Any) -> pandas.DataFrame:
    data = {}
    for name, array, mask in columns:
        data[name] = array if mask is None else pandas.arrays.IntegerArray(array, mask)
    return pandas.DataFrame(data, index=index, copy=False)


def export(
    path: PathLike,
    output: PathLike,
    format: str | None = None,  # noqa: A002
    encoding: str = "cp437",
    values: str = "stored",
    header: bool = True,
    limit: int | None = None,
    table: str | None = None,
    dialect: str | None = None,
    force: bool = False,
    salvage: bool = False,
    empty_text: str = "null",
    columns: Sequence[str | int] | None = None,
    offset: int = 0,
    recover: bool = False,
) -> int:
    """Exports one database to one file, as ``qadb export`` does, in this process.

    ``format`` is ``csv``, ``tsv``, ``jsonl``, ``sqlite``, ``xlsx`` or ``sql`` (default: from the
    output's extension); ``header``, ``limit``, ``table``, ``dialect`` (for ``sql``: ``sqlite``,
    ``postgresql`` or ``mysql``), ``force``, ``salvage`` and ``empty_text`` are the tool's
    ``--no-header``, ``--limit``, ``--table``, ``--dialect``, ``--force``, ``--salvage`` (write the
    whole records of a damaged database, with a warning for each damaged one) and ``--empty-text``;
    ``columns`` (names or positions from 1, in the order given) and ``offset`` are ``--columns`` and
    ``--offset``. ``recover`` is ``--recover``: the records the block chain does not reach are
    searched for and written too, in file order, with a last column ``qadb_recovered_at`` (the
    block's byte position; null for the records the chain reaches), and each line of the report
    comes as a RuntimeWarning (see "Recovering damaged databases" in the README). The output is written
    beside its target and moved into place when complete, so a failure leaves nothing. Returns the
    number of records written.

    Raises FileExistsError for an existing output without ``force``, OSError for the other
    system errors, :class:`NotADatabase`, :class:`DamagedDatabase` (unless ``salvage`` or ``recover``),
    ValueError for options the tool refuses; the tool's warnings come as RuntimeWarning."""
    if limit is not None and (isinstance(limit, bool) or not isinstance(limit, int) or limit < 0):
        raise ValueError(f"limit must be a whole number of 0 or more, not {limit!r}")
    if isinstance(offset, bool) or not isinstance(offset, int) or offset < 0:
        raise ValueError(f"offset must be a whole number of 0 or more, not {offset!r}")
    return _qadb.export(
        os.fspath(path),
        os.fspath(output),
        format or "",
        encoding,
        _values_mode(values),
        table or "",
        dialect or "",
        header,
        limit,
        force,
        salvage,
        _keep_empty_text(empty_text),
        [str(c) for c in columns or []],
        offset,
        recover,
    )


def _sql_literal(text: str) -> str:
    return "'" + text.replace("'", "''") + "'"


def _sql_identifier(name: str) -> str:
    return '"' + name.replace('"', '""') + '"'


def connect(
    *paths: PathLike,
    encoding: str = "cp437",
    values: str = "stored",
    salvage: bool = False,
    **named: PathLike,
) -> sqlite3.Connection:
    """An in-memory SQLite connection with the databases as read-only tables, queried in place.

    Each path gives a table named after its file (``people.qadb``: ``people``); ``name=path``
    names it. The tables are qadb virtual tables (``libqadb_sqlite.so``, shipped in this package
    and loaded into the connection): the columns, types and values of ``qadb.export(...,
    format="sqlite")``, the rowid the record's number. ``salvage=True`` leaves damaged records out;
    else a query that reaches one raises ``sqlite3.OperationalError`` naming it.

    >>> db = qadb.connect("people.qadb", orders="2024/orders.qadb")
    >>> db.execute("SELECT city, count(*) FROM people GROUP BY city").fetchall()

    Raises what :func:`open` raises for a database that cannot be read, and :class:`Error` when
    this Python's sqlite3 module cannot load extensions."""
    import sqlite3

    tables = [(os.path.splitext(os.path.basename(os.fspath(p)))[0] or "records", os.fspath(p)) for p in paths]
    tables += [(name, os.fspath(p)) for name, p in named.items()]
    for _, path in tables:
        open(path, encoding, values).close()  # the errors of open, as Python's exceptions
    db = sqlite3.connect(":memory:", check_same_thread=False)
    if not hasattr(db, "enable_load_extension"):
        db.close()
        raise Error("this Python's sqlite3 module cannot load extensions (it was built without them)")
    extension = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libqadb_sqlite.so")
    db.enable_load_extension(True)
    try:
        db.load_extension(extension)
    finally:
        db.enable_load_extension(False)
    options = "encoding=%s, values=%s, salvage=%d" % (_sql_literal(encoding), _sql_literal(values), bool(salvage))
    for name, path in tables:
        db.execute("CREATE VIRTUAL TABLE %s USING qadb(%s, %s)" % (_sql_identifier(name), _sql_literal(path), options))
    return db
