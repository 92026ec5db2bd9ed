"""Builds tarvelo._native with the project's CMake and puts it into the package.

TARVELO_CMAKE_BUILD_DIR names an already configured build tree to take the module from
(it is only brought up to date); otherwise a fresh tree under build-python-package/ is used.
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("TARVELO_CMAKE_BUILD_DIR")
        if not build_dir:
            build_dir = os.path.join(ROOT, "build-python-package", "cmake")
            subprocess.run(
                ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DTARVELO_WITH_PYTHON=OFF", "-DTARVELO_WITH_PYTHON_MODULE=ON", "-DTARVELO_WITH_TESTS=OFF",
                 f"-DPython_EXECUTABLE={sys.executable}"],
                check=True,
            )
        subprocess.run(
            ["cmake", "--build", build_dir, "--target", "tarvelo_python_module", "-j", str(os.cpu_count() or 1)],
            check=True,
        )
        package_dir = os.path.join(build_dir, "python", "tarvelo")
        built = [name for name in os.listdir(package_dir) if name.startswith("_native.") and name.endswith(".so")]
        if len(built) != 1:
            raise RuntimeError(f"Expected one built module _native.*.so in '{package_dir}', found {built}.")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(package_dir, built[0]), target)


setup(
    ext_modules=[Extension("tarvelo._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join("build-python-package", "setuptools")},
             "egg_info": {"egg_base": "build-python-package"}},
)
