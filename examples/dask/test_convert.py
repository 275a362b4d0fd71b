"""The Dask example on a local cluster of worker processes: each database becomes one partition,
read on a worker, and the data set holds every record once."""

import csv
import io
import os
import subprocess
from pathlib import Path

import pandas
import pytest
from distributed import Client, LocalCluster

import convert
import qadb

TOOL = os.environ.get("QADB_TOOL") or str(Path(__file__).resolve().parents[2] / "build" / "ci" / "bin" / "qadb")


def make_database(path, rows):
    text = io.StringIO()
    csv.writer(text, lineterminator="\n").writerows([["Name", "City", "Note"]] + rows)
    path.with_suffix(".csv").write_text(text.getvalue(), encoding="utf-8")
    subprocess.run([TOOL, "make", str(path.with_suffix(".csv")), "--types", "text,text,text", "-o", str(path)],
                   check=True, capture_output=True)


@pytest.fixture(scope="module")
def client():
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    with cluster, Client(cluster) as c:
        yield c


def test_one_partition_per_database(client, tmp_path):
    folder = tmp_path / "databases"
    folder.mkdir()
    for office, count in [("north", 3), ("south", 5), ("west", 1)]:
        make_database(folder / f"{office}.qadb", [[f"{office} {i}", office.title(), f"note {i}"] for i in range(count)])

    frame = convert.databases_frame(client, sorted(str(p) for p in folder.glob("*.qadb")))
    assert frame.npartitions == 3
    assert list(frame.columns) == ["database", "Name", "City", "Note"]
    combined = client.compute(frame).result()
    assert combined.groupby("database").size().to_dict() == {"north": 3, "south": 5, "west": 1}

    written = convert.convert(client, folder, tmp_path / "out")
    assert sorted(Path(p).name for p in written) == ["north.csv", "south.csv", "west.csv"]
    south = pandas.read_csv(tmp_path / "out" / "south.csv")
    expected = qadb.read_pandas(folder / "south.qadb")
    assert south["Name"].tolist() == expected["Name"].tolist()


def test_csv_is_what_qadb_export_writes(client, tmp_path):
    folder = tmp_path / "databases"
    folder.mkdir()
    subprocess.run([TOOL, "make", str(Path(__file__).resolve().parents[1] / "every-type.csv"), "--fields",
                    str(Path(__file__).resolve().parents[1] / "every-type.fields"), "-o",
                    str(folder / "every-type.qadb")], check=True, capture_output=True)
    make_database(folder / "plain.qadb", [["a", "b", "c"]])
    convert.convert(client, folder, tmp_path / "out")
    for name in ("every-type", "plain"):
        cli = subprocess.run([TOOL, "export", str(folder / f"{name}.qadb")], check=True, capture_output=True)
        assert (tmp_path / "out" / f"{name}.csv").read_bytes() == cli.stdout


def test_an_existing_output_is_refused_unless_forced(client, tmp_path):
    folder = tmp_path / "databases"
    folder.mkdir()
    make_database(folder / "one.qadb", [["a", "b", "c"]])
    (tmp_path / "out").mkdir()
    (tmp_path / "out" / "one.csv").write_text("old")
    with pytest.raises(FileExistsError, match="already exists"):
        convert.convert(client, folder, tmp_path / "out")
    assert (tmp_path / "out" / "one.csv").read_text() == "old"
    convert.convert(client, folder, tmp_path / "out", force=True)
    assert (tmp_path / "out" / "one.csv").read_text() == "Name,City,Note\na,b,c\n"


def test_parquet_says_it_needs_pyarrow(client, tmp_path, monkeypatch):
    folder = tmp_path / "databases"
    folder.mkdir()
    make_database(folder / "one.qadb", [["a", "b", "c"]])
    import importlib.util

    real = importlib.util.find_spec
    monkeypatch.setattr(importlib.util, "find_spec", lambda name, *a: None if name == "pyarrow" else real(name, *a))
    with pytest.raises(RuntimeError, match="needs pyarrow"):
        convert.convert(client, folder, tmp_path / "out", "parquet")
    assert not (tmp_path / "out").exists()


def test_workers_are_other_processes(client):
    pids = client.run(os.getpid)
    assert len(pids) == 2 and os.getpid() not in pids.values()
