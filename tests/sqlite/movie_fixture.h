// A movie table for the SQL tests, made with the tool: titles that differ in case, accents and
// blanks, a deleted record, memos, dates, blank values, a wide number, and tags on the title.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace sorvel::test {

// Creates DIR/movie.dbf with its memo file and production index (tags TITLE, UTITLE on
// UPPER(TITLE), DIRECTOR descending, YEAR, PREM on DTOS(PREMIERE), BYDIR on DIRECTOR+TITLE, and
// COLOUR with the FOR condition COLOR); record 2 is deleted. Returns the table's path.
std::string CreateSqlMovies(const TempDir& dir);

// The engine as the tool and the extension set it up: started, the tool's date setting, failures
// raised.
void StartLikeTheTool();

}  // namespace sorvel::test
