/*
 * Builds the movie table for the SQL tests and sets up the engine in the test process.
 * CreateSqlMovies goes through the tool to create the table, import ten records, delete one and
 * build the tags; in between it opens the table in the engine itself to blank some fields.
 */
#include "sqlite/movie_fixture.h"

#include "engine/dbf4.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "dates/date_settings.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace sorvel::test {

std::string CreateSqlMovies(const TempDir& dir) {
  const std::string table = dir.file("movie.dbf");
  // Code page 850 text, so that the encoding option has something to change.
  EXPECT_EQ(RunTool({"create", table, "--encoding", "cp850", "title, C, 20, 0", "year, N, 4, 0", "color, L, 1, 0",
                     "plot, M, 10, 0", "premiere, D, 8, 0", "price, N, 8, 2", "big, N, 20, 0",
                     "director, C, 12, 0"})
                .status,
            0);
  const std::string csv = dir.file("movies.csv");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // import reads it. Line order gives the record numbers that the tests rely on: Alien is 1,
  // Zardoz is 9.
  std::ofstream(csv) << "title,year,color,plot,premiere,price,big,director\n"
                        "Alien,1979,true,\"A ship, a crew\",1979-05-25,12.50,12345678901234567890,Scott\n"
                        "Alien,1980,true,,,,,Deleted\n"
                        "alien,1981,false,lower case,,1.25,,Scott\n"
                        "ALIENS,1986,true,,1986-07-18,,,Cameron\n"
                        "Brazil,1985,true,,1985-02-20,3,,Gilliam\n"
                        "Été,1990,false,\"accents, too\",,,,Rohmer\n"
                        "été meurtrier,1983,true,,,,,Becker\n"
                        ",1999,false,,,,,\n"
                        "Zardoz,1974,true,,1974-02-06,,,Boorman\n"
                        "Alien³,1992,true,,,,,Fincher\n";
  const ToolRun import = RunTool({"import", table, csv});
  EXPECT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(RunTool({"delete", table, "2"}).status, 0);
  // The tool writes 0 and false for empty values; other programs leave fields blank.
  Select(1);
  USE(table + " EXCLUSIVE");
  // Blanks field 7, big, in record 3. The text is as wide as the field; the loop below does the
  // same for color, price and big in record 8.
  Poke(std::string(20, ' '), 7, 3);
  for (const auto& [text, field] : {std::pair{std::string(" "), 3}, {std::string(8, ' '), 6},
                                    {std::string(20, ' '), 7}}) {
    Poke(text, field, 8);
  }
  // The table is open for exclusive use, so it is closed before the tool indexes it. Indexing last
  // lets the keys reflect the blanked fields.
  CloseArea();
  const ToolRun index = RunTool({"index", table, "TITLE,F,F,TITLE", "", "UTITLE,F,F,UPPER(TITLE)", "",
                                 "DIRECTOR,T,F,DIRECTOR", "", "YEAR,F,F,YEAR", "",
                                 "PREM,F,F,DTOS(PREMIERE)", "", "BYDIR,F,F,DIRECTOR+TITLE", "",
                                 "COLOUR,F,F,TITLE", "COLOR"});
  EXPECT_EQ(index.status, 0) << index.err;
  return table;
}

void StartLikeTheTool() {
  StartSorvel();
  date_settings.DateFormatCode = 1;
  date_settings.CenturyOn = true;
  SetRaiseErrors(true);
}

}  // namespace sorvel::test
