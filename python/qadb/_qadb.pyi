"""The C++ side of the qadb package (the extension module); use the qadb package's API."""

from typing import Any, Callable, Iterator, Sequence

import numpy

class Table:
    """A database opened for its field list."""

    def __init__(self, path: str, encoding: str, values: str, recover: bool = False) -> None: ...
    @property
    def fields(self) -> list[tuple[str, str, str, int | None, bool]]: ...
    @property
    def settings(self) -> dict[str, Any]: ...

class RowReader(Iterator[tuple[Any, ...]]):
    """The rows of a database as tuples, read a batch at a time."""

    def __init__(self, path: str, encoding: str, values: str, keep_empty_text: bool = False,
                 recover: bool = False) -> None: ...
    def __iter__(self) -> RowReader: ...
    def __next__(self) -> tuple[Any, ...]: ...
    def close(self) -> None: ...

def count(path: str, encoding: str, values: str, recover: bool = False) -> int: ...
def read_columns(
    path: str,
    encoding: str,
    values: str,
    usecols: Sequence[str | int] | Callable[[str], bool] | None,
    nrows: int | None,
    decimal_objects: bool,
    keep_empty_text: bool = False,
    offset: int = 0,
    recover: bool = False,
) -> tuple[int, list[tuple[str, numpy.ndarray, numpy.ndarray | None]]]: ...
def export(
    input: str,
    output: str,
    format: str,
    encoding: str,
    values: str,
    table: str,
    dialect: str,
    header: bool,
    limit: int | None,
    force: bool,
    salvage: bool,
    keep_empty_text: bool = False,
    columns: list[str] = ...,
    offset: int = 0,
    recover: bool = False,
) -> int: ...

class ColumnChunks(Iterator[tuple[int, int, list[tuple[str, numpy.ndarray, numpy.ndarray | None]]]]):
    """read_pandas(chunksize=N): the columns N records at a time."""

    def __init__(
        self,
        path: str,
        encoding: str,
        values: str,
        usecols: Sequence[str | int] | Callable[[str], bool] | None,
        nrows: int | None,
        decimal_objects: bool,
        keep_empty_text: bool,
        chunk_rows: int,
        offset: int = 0,
        recover: bool = False,
    ) -> None: ...
    def __iter__(self) -> ColumnChunks: ...
    def __next__(self) -> tuple[int, int, list[tuple[str, numpy.ndarray, numpy.ndarray | None]]]: ...
