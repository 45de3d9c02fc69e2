// dbf_vtab: the SQLite virtual-table module "dbf" over dBase tables:
//   CREATE VIRTUAL TABLE movie USING dbf('movie.dbf' [, encoding=cp850|cp1252] [, deleted=hide|show])
// One column per field (columns.h), rowid the record number, a hidden _deleted column. A cursor
// reads through a workarea of its own, opened shared and read-only; constraints on a field that a
// tag of the production index keys without a FOR condition (a C field or UPPER of it; an
// ascending tag of a number or date field) are answered by seeking that tag, everything else by
// a scan in natural order. SQLite checks every constraint
// again on the rows it gets, so a search only has to find every row that can match. INSERT,
// UPDATE and DELETE go through the engine's append, replace and delete (which marks the record)
// under its locks, keeping every tag, waiting for a lock up to the connection's busy timeout and
// giving SQLITE_BUSY after it. Each row is written as SQLite hands it over: a statement that
// fails half-way keeps the rows written before.
#pragma once

struct sqlite3;

namespace sorvel::sql {

// Registers the module on the connection; an SQLite result code. The engine must raise its
// failures (SetRaiseErrors), which the module turns into SQL errors.
int RegisterDbfModule(sqlite3* db);

}  // namespace sorvel::sql
