"""A folder of databases into one partitioned data set, with Dask: one partition per database,
each read by qadb.read_pandas on a worker, written as one file per database.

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


def convert(client: Client, folder: Path, output: Path, file_format: str = "csv", **options) -> list[str]:
    """Writes OUTPUT/NAME.csv (or .parquet) for every FOLDER/NAME.qadb; the files written."""
    client.upload_file(__file__)  # the workers run load() from this file
    paths = sorted(str(p) for p in Path(folder).glob("*.qadb"))
    if not paths:
        raise FileNotFoundError(f"{folder}: no .qadb files")
    frame = databases_frame(client, paths, **options)
    names = [Path(p).stem for p in paths]
    Path(output).mkdir(parents=True, exist_ok=True)
    if file_format == "parquet":
        frame.to_parquet(str(output), name_function=lambda i: f"{names[i]}.parquet", write_index=False)
        return [str(Path(output) / f"{name}.parquet") for name in names]
    return frame.to_csv(str(Path(output) / "*.csv"), name_function=lambda i: names[i], index=False)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path, help="the folder of .qadb databases")
    parser.add_argument("output", type=Path, help="the folder the data set goes to")
    parser.add_argument("--scheduler", help="a cluster's scheduler address (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of the local cluster")
    parser.add_argument("--format", choices=["csv", "parquet"], default="csv")
    parser.add_argument("--encoding", default="cp437")
    args = parser.parse_args(argv)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        client = Client(LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        written = convert(client, args.folder, args.output, args.format, encoding=args.encoding)
    print("\n".join(written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
