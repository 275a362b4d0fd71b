"""Builds the extension module with the project's CMake build (the option QADB_BUILD_PYTHON) and
puts it, the filter, the library the filter needs and the SQLite extension into the package. The sources are the
repository around this folder: pip builds a local folder in place."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent


def missing_build_tools() -> list:
    """What the interpreter running the build lacks: setuptools, pybind11 (the module's headers and
    CMake package), and wheel where setuptools has no bdist_wheel of its own (before 70.1)."""
    import importlib.util

    missing = [name for name in ("setuptools", "pybind11") if importlib.util.find_spec(name) is None]
    if "setuptools" in missing or importlib.util.find_spec("setuptools.command.bdist_wheel") is None:
        if importlib.util.find_spec("wheel") is None:
            missing.append("wheel")
    return missing


def refuse_without_build_tools() -> None:
    # pip install --no-build-isolation builds with the interpreter's own packages; without them
    # the failure is a bare "invalid command 'bdist_wheel'" or "No module named 'pybind11'".
    missing = missing_build_tools()
    if not missing:
        return
    names = ", ".join(missing[:-1]) + (" and " if len(missing) > 1 else "") + missing[-1]
    debian = " ".join(f"python3-{name}" for name in missing)
    sys.exit(
        f"qadb: {sys.executable} cannot build this package: it has no {names}.\n"
        f"Build it with Debian's python3 (/usr/bin/python3), which has them once installed "
        f"(apt-get install {debian}, or scripts/deps.sh):\n"
        f"  /usr/bin/python3 -m venv --system-site-packages .venv && "
        f".venv/bin/pip install --no-build-isolation ./python\n"
        f"or install {names} into this interpreter first ({sys.executable} -m pip install {' '.join(missing)})."
    )


refuse_without_build_tools()

from setuptools import Extension, setup  # noqa: E402 (after the check, which names what is missing)
from setuptools.command.build_ext import build_ext  # noqa: E402


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        if not (SOURCE / "CMakeLists.txt").is_file():
            raise RuntimeError(f"{SOURCE}: not the qadb sources (the package builds inside the repository)")
        import pybind11

        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQADB_BUILD_PYTHON=ON", "-DQADB_BUILD_TESTS=OFF", "-DQADB_BUILD_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11.get_cmake_dir()}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(6, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", str(build), "--target", "qadb_python", "qadb_sqlite", "-j", jobs], check=True)

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        package = build / "python" / "qadb"
        shutil.copyfile(package / target.name, target)
        for library in ("libqafilter.so", "libbrelix.so", "libqadb_sqlite.so"):
            shutil.copyfile(package / library, target.parent / library)

    def get_outputs(self):
        outputs = super().get_outputs()
        folder = Path(self.get_ext_fullpath("qadb._qadb")).parent
        return outputs + [str(folder / name) for name in ("libqafilter.so", "libbrelix.so", "libqadb_sqlite.so")]


setup(ext_modules=[CMakeExtension("qadb._qadb")], cmdclass={"build_ext": CMakeBuild})
