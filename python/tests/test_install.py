import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR


@pytest.mark.install
def test_pip_installs_the_package_into_a_fresh_virtual_environment(tmp_path):
    build_dir = os.environ.get("TARVELO_BUILD_DIR")
    if not build_dir:
        pytest.skip("needs the build tree (TARVELO_BUILD_DIR) to take the module from")
    venv = tmp_path / "venv"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    environment = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    environment["TARVELO_CMAKE_BUILD_DIR"] = build_dir
    install = subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps", SOURCE_DIR],
        env=environment, capture_output=True, text=True,
    )
    assert install.returncode == 0, install.stdout + install.stderr

    script = (
        "import ase.build, tarvelo, tarvelo.dask\n"
        "import importlib.metadata\n"
        "print(tarvelo.__file__)\n"
        "assert importlib.metadata.version('tarvelo') == tarvelo.__version__, tarvelo.__version__\n"
        "print(tarvelo.analyze(ase.build.graphene(size=(3, 3, 1), vacuum=5.0))['rings'])\n"
    )
    run = subprocess.run([python, "-c", script], cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    location, rings = run.stdout.split()
    assert location.startswith(str(venv))
    assert rings == "9"
