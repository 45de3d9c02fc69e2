# The module under test comes from the build (PYTHONPATH); each test works in its own folder.
import os
import pathlib
import subprocess

import pytest


@pytest.fixture
def folder(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def tool(*arguments):
    """Runs the sorvel tool of the build: another program on the same files."""
    return subprocess.run([os.environ["SORVEL_TOOL"], *map(str, arguments)],
                          capture_output=True, text=True)


EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "docs" / "examples"
