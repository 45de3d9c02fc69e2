# The Python module on real tables: Python types in and out (checked with dbfread and the tool),
# orders and searches, locks against another program, errors as sorvel.Error, the example.
import datetime
import decimal
import json
import subprocess
import sys
import threading
import time

import dbfread
import pytest

import sorvel
from conftest import EXAMPLES, tool

FIELDS = [("TITLE", "C", 20, 0), ("YEAR", "N", 4, 0), ("PRICE", "N", 8, 2), ("COLOR", "L", 1, 0),
          ("PREMIERE", "D", 8, 0), ("PLOT", "M", 10, 0)]


def films(folder, **options):
    return sorvel.create(str(folder / "films.dbf"), FIELDS, **options)


def test_records_are_python_values_that_other_readers_agree_with(folder):
    with films(folder) as t:
        assert t.append({"TITLE": "Müller", "YEAR": 1984, "PRICE": decimal.Decimal("12.50"),
                         "COLOR": True, "PREMIERE": datetime.date(1984, 9, 19),
                         "PLOT": "Über alles"}) == 1
        t.append({"TITLE": "Blank", "PRICE": 2.5, "PLOT": b"\x00\xff\x1a"})
        first, second = list(t)
        assert dict(first.items()) == {"TITLE": "Müller", "YEAR": 1984, "PRICE": decimal.Decimal("12.50"),
                                       "COLOR": True, "PREMIERE": datetime.date(1984, 9, 19),
                                       "PLOT": "Über alles"}
        assert str(first["PRICE"]) == "12.50"
        assert first["title"] == first[1] == "Müller"
        assert second["PREMIERE"] is None and second["PRICE"] == decimal.Decimal("2.50")
        assert t.memo_bytes(2, "PLOT") == b"\x00\xff\x1a"
        assert "YEAR" in first and "RATING" not in first and len(first) == 6
        with pytest.raises(KeyError):
            first["RATING"]
        assert [f.name for f in t.fields] == [f[0] for f in FIELDS]
    records = list(dbfread.DBF(str(folder / "films.dbf"), encoding="cp850"))
    assert records[0]["TITLE"] == "Müller" and records[0]["PREMIERE"] == datetime.date(1984, 9, 19)
    # dbfread reads the 8 bytes of a memo's block header as part of its length: padding here.
    assert records[0]["PRICE"] == 12.5 and records[0]["PLOT"].rstrip("\0") == "Über alles"


def test_orders_seek_and_find_utf8_keys(folder):
    t = films(folder, exclusive=True)
    for title in ["Zelig", "Müller", "Amadeus", "Mulan", "Brazil"]:
        t.append({"TITLE": title})
    t.index({"TITLE": "UPPER(TITLE)"})
    assert [r["TITLE"] for r in t.order("TITLE")] == ["Amadeus", "Brazil", "Mulan", "Müller", "Zelig"]
    assert [r["TITLE"] for r in t.order("TITLE").seek("MU")] == ["Mulan", "Müller", "Zelig"]
    assert t.order("TITLE").find("MÜLLER").recno == 2
    assert t.order("TITLE").find("NOBODY") is None
    assert not t.order("TITLE").seek("NOBODY").found
    t.index([sorvel.Tag("YEARS", "YEAR", descending=True), sorvel.Tag("SHORT", "TITLE", "LEN(TRIM(TITLE)) < 6")])
    assert [tag.name for tag in t.tags] == ["YEARS", "SHORT"]
    assert [r["TITLE"] for r in t.order("SHORT")] == ["Mulan", "Zelig"]


@pytest.mark.parametrize("values, code, text", [
    ({"RATING": 1}, 220, 'No field "RATING"'),
    ({"TITLE": "x" * 21}, 220, "Text too long"),
    ({"TITLE": "Ωmega"}, 220, "code page cannot hold"),
    ({"YEAR": 12345}, 220, "Number too wide"),
    ({"COLOR": "yes"}, 220, "Not true or false"),
    ({"YEAR": None}, 220, "A number cannot be stored blank"),
])
def test_values_that_do_not_fit_raise_and_write_nothing(folder, values, code, text):
    t = films(folder)
    t.append({"TITLE": "Amadeus"})
    with pytest.raises(sorvel.Error) as raised:
        t.append(values)
    assert raised.value.code == code and text in str(raised.value)
    with pytest.raises((sorvel.Error, KeyError)):
        t[1].__setitem__(*next(iter(values.items())))
    assert len(t) == 1 and t[1]["TITLE"] == "Amadeus"


def test_failures_are_sorvel_errors(folder):
    with pytest.raises(sorvel.Error) as raised:
        sorvel.open(str(folder / "none.dbf"))
    assert raised.value.code == 2 and "none.dbf" in str(raised.value)
    t = films(folder)
    with pytest.raises(sorvel.Error) as raised:
        t[7]
    assert raised.value.code == 212
    with pytest.raises(TypeError):
        t.append({"YEAR": object()})
    t.close()
    with pytest.raises(sorvel.Error):
        len(t)
    reader = sorvel.open(str(folder / "films.dbf"), read_only=True)
    with pytest.raises(sorvel.Error) as raised:
        reader.append({"TITLE": "x"})
    assert raised.value.code == 5


def test_a_lock_block_keeps_other_programs_out(folder):
    films(folder).close()
    path = folder / "films.dbf"
    t = sorvel.open(str(path), lock_timeout=0.3)
    t.append({"TITLE": "Amadeus"})
    with t.lock(1):
        t[1]["TITLE"] = "Salieri"
        assert tool("lock", path, 1, "--hold", 0).returncode == 4
    assert tool("lock", path, 1, "--hold", 0).returncode == 0
    assert json.loads(tool("dump", path, "--format", "json").stdout)[0]["TITLE"] == "Salieri"
    other = threading.Thread(target=tool, args=("lock", path, 1, "--hold", 1))
    other.start()
    time.sleep(0.4)
    with pytest.raises(sorvel.Error) as raised:
        t[1]["TITLE"] = "x"
    assert raised.value.code == 33
    other.join()


def test_pack_drops_deleted_records(folder):
    t = films(folder, exclusive=True)
    for title in ["Zelig", "Gone", "Amadeus"]:
        t.append({"TITLE": title, "PLOT": "about " + title})
    t.index({"TITLE": "TITLE"})
    t.delete(2)
    assert t[2].deleted
    t.pack()
    assert [(r["TITLE"], r["PLOT"]) for r in t.order("TITLE")] == [("Amadeus", "about Amadeus"),
                                                                   ("Zelig", "about Zelig")]


def test_the_example_runs(folder):
    run = subprocess.run([sys.executable, str(EXAMPLES / "python" / "movies.py")],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ("1 Amadeus 1984 12.50 1984-09-19\n"
                          "2 Müller's Büro 1986 None None\n"
                          "found 2 None\n"
                          "An office in Vienna.\n")
