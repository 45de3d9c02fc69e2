# Makes a table of films, indexes it by title, looks one up and changes it under its lock.
import datetime
import decimal
import sorvel

films = sorvel.create("films.dbf", [("TITLE", "C", 20, 0), ("YEAR", "N", 4, 0),
                                    ("PRICE", "N", 6, 2), ("PREMIERE", "D", 8, 0),
                                    ("PLOT", "M", 10, 0)], exclusive=True)
films.append({"TITLE": "Amadeus", "YEAR": 1984, "PRICE": decimal.Decimal("12.50"),
              "PREMIERE": datetime.date(1984, 9, 19), "PLOT": "Salieri remembers."})
films.append({"TITLE": "Müller's Büro", "YEAR": 1986})
films.index({"TITLE": "UPPER(TITLE)"})
for film in films.order("TITLE"):
    print(film.recno, film["TITLE"], film["YEAR"], film["PRICE"], film["PREMIERE"])
found = films.order("TITLE").find("MÜLLER")
print("found", found.recno, found["PLOT"])
with films.lock(2):
    films[2]["PLOT"] = "An office in Vienna."
print(films[2]["PLOT"])
films.close()
