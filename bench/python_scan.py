# Reading a million-record table from Python: the sorvel module against dbfread on the same file,
# each giving every record as a dict of Python values. Prints records per second (the best of three
# runs, in processor time, so other work on the machine counts less) and the ratio, for a table
# opened shared and exclusively, and for a scan that also reads every field of every record.
# SORVEL_BENCH_RECORDS sets the record count (default 1,000,000).
import datetime
import decimal
import os
import time

import dbfread
import sorvel

RECORDS = int(os.environ.get("SORVEL_BENCH_RECORDS", "1000000"))
FIELDS = [("TITLE", "C", 20, 0), ("YEAR", "N", 4, 0), ("COLOR", "L", 1, 0), ("RUNTIME", "N", 3, 0),
          ("STARS", "C", 50, 0), ("DIRECTOR", "C", 20, 0), ("PREMIERE", "D", 8, 0),
          ("PRICE", "N", 6, 2)]


def write(path):
    table = sorvel.create(path, FIELDS, exclusive=True)
    with table.lock():
        for n in range(RECORDS):
            table.append({"TITLE": f"Film {n}", "YEAR": 1900 + n % 120, "COLOR": n % 2 == 0,
                          "RUNTIME": 60 + n % 180, "STARS": f"Star {n % 977} and Star {n % 331}",
                          "DIRECTOR": f"Director {n % 97}",
                          "PREMIERE": datetime.date(1900 + n % 120, 1 + n % 12, 1 + n % 28),
                          "PRICE": decimal.Decimal(n % 10000) / 100})
    table.close()


def timed(label, scan):
    runs = []
    for _ in range(3):
        start = time.process_time()
        count = scan()
        runs.append(time.process_time() - start)
        assert count == RECORDS, (label, count)
    seconds = min(runs)
    print(f"{label:28} {RECORDS / seconds:12,.0f} records/s  ({seconds:.2f} s)")
    return seconds


NAMES = [name for name, *_ in FIELDS]


def scan_sorvel(path, read_fields, **options):
    count = 0
    with sorvel.open(path, **options) as table:
        for record in table:
            if read_fields:
                [record[name] for name in NAMES]
            count += 1
    return count


def scan_dbfread(path, read_fields):
    count = 0
    for record in dbfread.DBF(path, encoding="cp850"):
        if read_fields:
            [record[name] for name in NAMES]
        count += 1
    return count


path = "python-scan.dbf"
write(path)
for read_fields in (False, True):
    what = " + every field" if read_fields else ""
    theirs = timed("dbfread" + what, lambda: scan_dbfread(path, read_fields))
    for mode, options in (("shared", {}), ("exclusive", {"exclusive": True})):
        ours = timed(f"sorvel {mode}{what}", lambda: scan_sorvel(path, read_fields, **options))
        print(f"  sorvel {mode}{what} reads {theirs / ours:.1f}x as fast as dbfread")
