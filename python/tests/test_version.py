import os
import re
import subprocess

import pytest

import tarvelo
from conftest import SOURCE_DIR


def test_one_version_everywhere():
    """VERSION is the one place the version is written; every published form must agree."""
    with open(os.path.join(SOURCE_DIR, "VERSION")) as file:
        written = file.read().strip()
    found = {"tarvelo.__version__": tarvelo.__version__}

    build_dir = os.environ.get("TARVELO_BUILD_DIR")
    if not build_dir:
        pytest.skip("needs the build tree (TARVELO_BUILD_DIR) for the CMake package's version file")
    with open(os.path.join(build_dir, "tarvelo-config-version.cmake")) as file:
        found["CMake package version file"] = re.search(r'set\(PACKAGE_VERSION "([^"]*)"\)', file.read()).group(1)

    program = os.environ.get("TARVELO_ANALYZER")
    if program:
        run = subprocess.run([program, "--version"], capture_output=True, text=True, check=True)
        found["analyzer --version"] = run.stdout.split()[-1]

    assert found == {name: written for name in found}
