"""The exceptions qadb raises, besides OSError for the system's errors and ValueError for
arguments it cannot use."""


class Error(Exception):
    """The base class of qadb's own exceptions."""


class NotADatabase(Error):
    """The file opened, but it is not a database the filter can read.

    ``filename`` is the file's path."""

    def __init__(self, message: str, filename: str) -> None:
        super().__init__(f"{filename}: {message}")
        self.filename = filename


class DamagedDatabase(Error):
    """The reading stopped at a damaged record: no partial result is returned.

    ``filename`` is the file's path, ``record`` the 1-based number of the record where the
    damage was found."""

    def __init__(self, message: str, filename: str, record: int) -> None:
        super().__init__(f"{filename}: {message}")
        self.filename = filename
        self.record = record


# They belong to the package's API: tracebacks and help() name them qadb.NotADatabase and so on.
for _error in (Error, NotADatabase, DamagedDatabase):
    _error.__module__ = "qadb"
