# Reading a million-record table from Python: the sorvel module against dbfread on the same file,
# each turning every field of every record into Python values. Prints records per second and the
# ratio. SORVEL_BENCH_RECORDS sets the record count (default 1,000,000).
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
    start = time.perf_counter()
    count = scan()
    seconds = time.perf_counter() - start
    assert count == RECORDS, (label, count)
    print(f"{label:10} {RECORDS / seconds:12,.0f} records/s  ({seconds:.2f} s)")
    return seconds


def scan_sorvel(path):
    names = [name for name, *_ in FIELDS]
    count = 0
    with sorvel.open(path, read_only=True) as table:
        for record in table:
            [record[name] for name in names]
            count += 1
    return count


def scan_dbfread(path):
    count = 0
    for record in dbfread.DBF(path, encoding="cp850"):
        list(record.values())
        count += 1
    return count


path = "python-scan.dbf"
write(path)
ours = timed("sorvel", lambda: scan_sorvel(path))
theirs = timed("dbfread", lambda: scan_dbfread(path))
print(f"sorvel reads {theirs / ours:.1f}x as fast as dbfread")
