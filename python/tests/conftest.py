"""Shared by the package's tests: databases made by `qadb make` (the tool from the build tree, or
QADB_TOOL), and the bundled example database."""

import csv
import io
import os
import subprocess
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLE = REPO / "examples" / "every-type.qadb"


def qadb_tool() -> str:
    return os.environ.get("QADB_TOOL") or str(REPO / "build" / "ci" / "bin" / "qadb")


def make_database(path: Path, rows, types, *options: str) -> Path:
    """Writes rows (the first one naming the fields) as CSV and makes a database of them with
    `qadb make --types ... options`."""
    source = path.with_suffix(".csv")
    text = io.StringIO()
    csv.writer(text, lineterminator="\n").writerows(rows)
    source.write_text(text.getvalue(), encoding="utf-8")
    made = subprocess.run(
        [qadb_tool(), "make", str(source), "--types", ",".join(types), "-o", str(path), "--force", *options],
        capture_output=True,
        text=True,
    )
    assert made.returncode == 0, made.stderr
    return path


@pytest.fixture
def make_db(tmp_path):
    counter = iter(range(1000))

    def make(rows, types, *options, name=None):
        return make_database(tmp_path / (name or f"db{next(counter)}.qadb"), rows, types, *options)

    return make


@pytest.fixture
def example() -> Path:
    return EXAMPLE
