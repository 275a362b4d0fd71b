"""A folder of databases into one partitioned data set, with Dask: one task per database on a
worker, written as one file per database (CSV by qadb.export, byte for byte what `qadb export`
writes; Parquet, which needs pyarrow, from the Dask DataFrame of qadb.read_pandas partitions).

    python3 convert.py FOLDER OUTPUT                      # a local cluster of worker processes
    python3 convert.py FOLDER OUTPUT --scheduler tcp://scheduler:8786   # a real cluster

Every database is independent, so the work spreads over as many workers as there are databases.
The workers need only the qadb package (and this file, which convert() sends them); on a real
cluster the databases and OUTPUT must be where every worker sees them (a shared folder).
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import dask.dataframe as dd
from distributed import Client, LocalCluster

import qadb


def load(path: str, **options) -> "pandas.DataFrame":  # noqa: F821
    """One partition: a database's records, with the database's name in a first column."""
    frame = qadb.read_pandas(path, **options)
    frame.insert(0, "database", Path(path).stem)
    return frame


def databases_frame(client: Client, paths: list[str], **options) -> dd.DataFrame:
    """A Dask DataFrame of the databases, one partition each; they share one field list."""
    # The columns and their types, from the first database's fields, read on a worker.
    meta = client.submit(load, paths[0], nrows=0, **options).result()
    return dd.from_map(load, paths, meta=meta, enforce_metadata=False, **options)


def export(path: str, output: str, force: bool, **options) -> str:
    """One task: a database to OUTPUT/NAME.csv by qadb.export, the bytes `qadb export` writes."""
    qadb.export(path, output, format="csv", force=force, **options)
    return output


def require_pyarrow() -> None:
    """Parquet is written by pandas through pyarrow, which neither qadb nor Dask brings."""
    import importlib.util

    if importlib.util.find_spec("pyarrow") is None:
        raise RuntimeError("--format parquet needs pyarrow, which this Python does not have "
                           "(pip install pyarrow); --format csv needs nothing more")


def convert(client: Client, folder: Path, output: Path, file_format: str = "csv", force: bool = False,
            **options) -> list[str]:
    """Writes OUTPUT/NAME.csv (or .parquet) for every FOLDER/NAME.qadb; the files written.

    An OUTPUT that exists is refused unless force, which writes into it, replacing the files of
    the same names."""
    paths = sorted(str(p) for p in Path(folder).glob("*.qadb"))
    if not paths:
        raise FileNotFoundError(f"{folder}: no .qadb files")
    if file_format == "parquet":
        require_pyarrow()
    output = Path(output)
    if output.exists() and not force:
        raise FileExistsError(f"{output}: already exists (force=True, or --force, writes into it, "
                              "replacing the files of the same names)")
    client.upload_file(__file__)  # the workers run load() and export() from this file
    names = [Path(p).stem for p in paths]
    output.mkdir(parents=True, exist_ok=True)
    if file_format == "parquet":
        frame = databases_frame(client, paths, **options)
        frame.to_parquet(str(output), name_function=lambda i: f"{names[i]}.parquet", write_index=False)
        return [str(output / f"{name}.parquet") for name in names]
    outputs = [str(output / f"{name}.csv") for name in names]
    return client.gather(client.map(export, paths, outputs, force=force, **options))


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path, help="the folder of .qadb databases")
    parser.add_argument("output", type=Path, help="the folder the data set goes to")
    parser.add_argument("--scheduler", help="a cluster's scheduler address (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--format", choices=["csv", "parquet"], default="csv")
    parser.add_argument("--encoding", default="cp437")
    parser.add_argument("--force", action="store_true",
                        help="write into an OUTPUT that exists, replacing files of the same names")
    args = parser.parse_args(argv)
    if args.output.exists() and not args.force:
        parser.error(f"{args.output}: already exists (--force writes into it, replacing files of the same names)")
    if args.format == "parquet":
        try:
            require_pyarrow()
        except RuntimeError as e:
            parser.error(str(e))
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        written = convert(client, args.folder, args.output, args.format, force=args.force,
                          encoding=args.encoding)
    print("\n".join(written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
