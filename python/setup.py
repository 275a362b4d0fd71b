"""Builds the extension module with the project's CMake build (the option QADB_BUILD_PYTHON) and
puts it, the filter and the library the filter needs into the package. The sources are the
repository around this folder: pip builds a local folder in place."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent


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
        subprocess.run(["cmake", "--build", str(build), "--target", "qadb_python", "-j", jobs], check=True)

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        target.parent.mkdir(parents=True, exist_ok=True)
        package = build / "python" / "qadb"
        shutil.copyfile(package / target.name, target)
        for library in ("libqafilter.so", "libbrelix.so"):
            shutil.copyfile(package / library, target.parent / library)

    def get_outputs(self):
        outputs = super().get_outputs()
        folder = Path(self.get_ext_fullpath("qadb._qadb")).parent
        return outputs + [str(folder / name) for name in ("libqafilter.so", "libbrelix.so")]


setup(ext_modules=[CMakeExtension("qadb._qadb")], cmdclass={"build_ext": CMakeBuild})
