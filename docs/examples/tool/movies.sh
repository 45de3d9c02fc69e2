#!/usr/bin/env bash
# Makes a table of films with the sorvel tool, indexes it by title and looks one up.
set -euo pipefail
sorvel=${SORVEL:-sorvel}

"$sorvel" create films.dbf "title, C, 20, 0" "year, N, 4, 0" "price, N, 6, 2" \
  "premiere, D, 8, 0" "plot, M, 10, 0"
"$sorvel" append films.dbf title=Amadeus year=1984 price=12.50 premiere=1984-09-19 \
  "plot=Salieri remembers."
"$sorvel" append films.dbf "title=Müller's Büro" year=1986
"$sorvel" index films.dbf "TITLE,F,F,UPPER(TITLE)" ""
"$sorvel" dump films.dbf --order TITLE --format csv
recno=$("$sorvel" find films.dbf TITLE MÜLLER)
echo "found $recno"
"$sorvel" replace films.dbf "$recno" "plot=An office in Vienna."
"$sorvel" dump films.dbf --format json
"$sorvel" check films.dbf
