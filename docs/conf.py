"""Sphinx configuration of the tarvelo manual.

scripts/build-docs.sh runs Doxygen first (its XML goes to $TARVELO_DOCS_BUILD/doxygen) and
puts the built Python package on sys.path through $TARVELO_PYTHON_PATH; the pages it generates
(the help text, the format table, the header list, the figures) go to _generated/.
"""

import os
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
root = here.parent
build = pathlib.Path(os.environ.get("TARVELO_DOCS_BUILD", root / "build-docs"))
python_path = os.environ.get("TARVELO_PYTHON_PATH")
if python_path:
    sys.path.insert(0, python_path)

project = "tarvelo"
author = "The tarvelo developers"
copyright = "2027, " + author
version = release = (root / "VERSION").read_text().strip()

extensions = [
    "myst_parser",
    "breathe",
    "numpydoc",
    "sphinx.ext.autodoc",
    "sphinx.ext.doctest",
    "sphinx.ext.intersphinx",
]
myst_enable_extensions = ["colon_fence", "deflist"]
myst_heading_anchors = 4
source_suffix = {".rst": "restructuredtext", ".md": "markdown"}
exclude_patterns = ["_build", "README.md", "_generated/*.md"]

html_theme = "furo"
html_title = "tarvelo " + release
html_static_path = []

breathe_projects = {"tarvelo": str(build / "doxygen" / "xml")}
breathe_default_project = "tarvelo"
breathe_default_members = ("members",)

autodoc_member_order = "bysource"
autodoc_typehints = "none"
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
numpydoc_xref_param_type = False

# Offline build: no inventories are fetched.
intersphinx_mapping = {}

nitpicky = False
# The examples run in a scratch directory that sees the shipped examples/, so that the files
# they write land there and the files they read are found as on the pages.
doctest_global_setup = f"""
import os, tempfile
os.chdir(tempfile.mkdtemp(prefix="tarvelo-doctest-"))
os.symlink({str(root / "examples")!r}, "examples")
"""
doctest_test_doctest_blocks = ""

# Every public Python name carries a numpydoc docstring: a summary, its parameters with types and
# descriptions, what it returns and raises. The manual's build fails on a docstring that lacks one.
# Not required: the summary on the opening line (the package's style), an extended summary, See
# Also and Examples. Constants are documented by their #: comments, which numpydoc does not see (it
# would judge int's and tuple's docstrings), and RingPercolation.run is MDAnalysis's own.
numpydoc_validation_checks = {"all", "GL01", "ES01", "SA01", "EX01"}
numpydoc_validation_exclude = {
    r"^tarvelo\.(MAXIMUM_RING_SIZE|GROUP_KINDS|CHEMISTRY_KEYS|REPORT_KEYS)$",
    r"\.(COLUMNS|CHEMISTRY_COLUMNS|TIME_COLUMNS)$",
    r"^tarvelo\.mda\.RingPercolation\.run$",
}
