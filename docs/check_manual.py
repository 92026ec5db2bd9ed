"""Checks the manual against the program it describes.

- Every shell example (a ```console block: lines "$ COMMAND", then the output it prints) is run
  from the repository's root, with the analyzer first on PATH, and its standard output compared
  with the text shown, byte for byte.
- Every option of the analyzer's --help is described on the command-line page.
- Every public Python name (tarvelo's __all__, tarvelo.dask's and tarvelo.mda's public names)
  has an entry in the Python reference, and every public method and property of their classes a
  docstring.
- Every installed C++ header has its section in the C++ reference.
"""

import argparse
import importlib
import os
import pathlib
import re
import subprocess
import sys

DOCS = pathlib.Path(__file__).resolve().parent
ROOT = DOCS.parent


def console_examples(page: pathlib.Path):
    """(line, command, expected output) of every shell example of a page."""
    text = page.read_text()
    for block in re.finditer(r"^```console\n(.*?)^```", text, re.S | re.M):
        first_line = text.count("\n", 0, block.start()) + 2
        command, output, line = None, [], first_line
        for offset, row in enumerate(block.group(1).splitlines(keepends=True)):
            if row.startswith("$ "):
                if command is not None:
                    yield line, command, "".join(output)
                command, output, line = row[2:].rstrip("\n"), [], first_line + offset
            elif command is not None:
                output.append(row)
        if command is not None:
            yield line, command, "".join(output)


def check_examples(analyzer: pathlib.Path, python_path: str) -> list:
    failures = []
    environment = dict(os.environ, PATH=f"{analyzer.parent}:{os.environ['PATH']}",
                       PYTHONPATH=python_path)
    for page in sorted(DOCS.glob("*.md")):
        for line, command, expected in console_examples(page):
            run = subprocess.run(["bash", "-c", command], cwd=ROOT, env=environment,
                                 capture_output=True, text=True)
            if run.stdout != expected:
                failures.append(f"{page.name}:{line}: `{command}` printed\n{run.stdout}"
                                f"instead of\n{expected}{run.stderr}")
    return failures


def check_options(analyzer: pathlib.Path) -> list:
    help_text = subprocess.run([str(analyzer), "--help"], capture_output=True, text=True,
                               check=True).stdout
    page = (DOCS / "command-line.md").read_text()
    options = sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", help_text)))
    return [f"command-line.md: the option {option} of --help is not described"
            for option in options if f"`{option}" not in page]


def check_python_names(python_path: str) -> list:
    sys.path.insert(0, python_path)
    page = (DOCS / "python-api.md").read_text()
    documented = set(re.findall(r"\.\. auto(?:function|class|data):: ([\w.]+)", page))
    failures = []
    for module_name in ("tarvelo", "tarvelo.dask", "tarvelo.mda"):
        module = importlib.import_module(module_name)
        names = getattr(module, "__all__", None)
        if names is None:
            names = [name for name, value in vars(module).items()
                     if not name.startswith("_") and getattr(value, "__module__", None) == module_name]
        failures += [f"python-api.md: {module_name}.{name} has no entry"
                     for name in names if name != "__version__" and f"{module_name}.{name}" not in documented]
        failures += undocumented_members(module_name, module, names)
    return failures


def undocumented_members(module_name: str, module, names) -> list:
    """The public methods and properties of the public classes that have no docstring: autodoc
    leaves them out of the reference without a word, and numpydoc never sees them."""
    failures = []
    for name in names:
        value = getattr(module, name, None)
        if not isinstance(value, type):
            continue
        for member, attribute in vars(value).items():
            if member.startswith("_"):
                continue
            function = attribute.fget if isinstance(attribute, property) else getattr(attribute, "__func__", attribute)
            if callable(function) and not (getattr(function, "__doc__", None) or "").strip():
                failures.append(f"{module_name}.{name}.{member} has no docstring")
    return failures


def check_headers() -> list:
    reference = (DOCS / "cpp-api.md").read_text()
    failures = []
    for module in sorted(p for p in (ROOT / "core").iterdir() if p.is_dir()):
        if not list(module.glob("*.hpp")):
            continue
        if f"_generated/cpp-api-{module.name}.md" not in reference:
            failures.append(f"cpp-api.md: the headers of core/{module.name}/ are not included")
            continue
        generated = (DOCS / "_generated" / f"cpp-api-{module.name}.md").read_text()
        failures += [f"cpp-api.md: tarvelo/{module.name}/{header.name} has no section"
                     for header in sorted(module.glob("*.hpp"))
                     if f"`tarvelo/{module.name}/{header.name}`" not in generated]
    return failures


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--analyzer", required=True, type=pathlib.Path)
    parser.add_argument("--python-path", required=True)
    arguments = parser.parse_args()
    failures = (check_examples(arguments.analyzer.resolve(), arguments.python_path)
                + check_options(arguments.analyzer) + check_python_names(arguments.python_path)
                + check_headers())
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
