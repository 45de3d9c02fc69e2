/*
 * Runs the table dataset against small real tables and compares what it reports with the engine's
 * own cursor and with the bytes in the file. A typical test writes a table, opens it, moves or
 * edits through the dataset, and then reads the stored record back. The dataset and the engine
 * each hold a position, and much of the checking is that the two stay together. Tests that call
 * ReportEngineFailures turn engine errors into exceptions; the others read them from error_state
 * or expect the dataset's own exceptions.
 */
#include <cstring>

#include "components/sv_data_link.h"
#include "engine/SvUtils.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/BlobField.h"
#include "platform/data/FloatField.h"
#include "table_dataset_fixture.h"

namespace sorvel::test {
namespace {

// A bare data link that stands in for a control showing a given number of rows. The row count is
// set before the source is attached, so the link already has its size when it joins the dataset.
class RowsLink : public TDataLink {
 public:
  RowsLink(TDataSource& source, int rows) {
    SetBufferCount(rows);
    SetDataSource(&source);
  }
};

TEST_F(TableDataSetTest, WalksForwardAndBackWithBofAndEof) {
  ReportEngineFailures();
  MovieDataSet movies;
  movies.SetDbfFileName(MovieTable());
  movies.Open();
  EXPECT_EQ(movies.RecordCount(), 3);
  EXPECT_FALSE(movies.Bof() && movies.Eof());
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"Star Wars", "Alien", "Blade Runner"}));
  EXPECT_TRUE(movies.Eof());
  // Titles ends with a Next past the last record. That sets Eof but leaves the dataset on record
  // 3.
  EXPECT_EQ(movies.RecNo(), 3);
  EXPECT_TRUE(movies.AtEnd);
  // The unqualified RecNo is the engine's own function, not the dataset's method.
  EXPECT_EQ(RecNo(), 3u) << "the engine stays on the last record";

  std::vector<std::string> backward;
  for (movies.Last(); !movies.Bof(); movies.Prior()) {
    // The lower-case name finds the same field, so field lookup ignores case.
    backward.push_back(movies.FieldByName("title").AsString());
  }
  EXPECT_EQ(backward, (std::vector<std::string>{"Blade Runner", "Alien", "Star Wars"}));
  EXPECT_EQ(movies.RecNo(), 1);
  // Running into Bof left record 1 current, so one step forward gives record 2 and not 1 again.
  movies.Next();
  EXPECT_EQ(movies.RecNo(), 2);

  // A grid's window of several rows and an edit control's one row on the same dataset.
  TDataSource source;
  source.SetDataSet(&movies);
  // Both links share one dataset, which has to serve the larger window of five rows and still give
  // the smaller link its single row.
  RowsLink grid(source, 5), edit(source, 1);
  EXPECT_EQ(grid.RecordCount(), 3);
  movies.First();
  movies.MoveBy(2);
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Blade Runner");
  // The active row is counted from 0 within the link's window, so record 3 is row 2.
  EXPECT_EQ(grid.ActiveRecord(), 2);
  // The one-row link must follow the move too, although the current record is outside the row it
  // first showed.
  EXPECT_EQ(edit.RecordCount(), 1);
  movies.Close();
  EXPECT_EQ(movies.AreaNo, 0);
}

TEST_F(TableDataSetTest, AnEmptyTableIsBofAndEof) {
  ReportEngineFailures();
  MovieDataSet movies;
  const std::string table = MovieTable();
  Bytes bytes = ReadFileBytes(table);
  // Bytes 4 to 7 of the header hold the record count. Setting it to 0 and cutting the file at the
  // header length leaves a valid table with its fields and no records.
  Put32(bytes, 4, 0);
  bytes.resize(Get16(bytes, 8));
  WriteFileBytes(table, bytes);
  movies.SetDbfFileName(table);
  movies.Open();
  EXPECT_TRUE(movies.Bof());
  EXPECT_TRUE(movies.Eof());
  EXPECT_TRUE(movies.IsEmpty());
  EXPECT_TRUE(movies.IsEmptyDbf());
  // Moving in an empty table must neither find a record nor leave an engine error behind; the zero
  // error code below checks that.
  movies.Next();
  movies.Prior();
  EXPECT_TRUE(movies.IsEmpty());
  EXPECT_TRUE(movies.FieldByName("PREMIERE").IsNull());
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;

  movies.Append();
  movies.FieldByName("TITLE").SetAsString("First");
  movies.Post();
  EXPECT_EQ(movies.RecordCount(), 1);
  EXPECT_FALSE(movies.IsEmpty());
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"First"}));
  // The first stored byte is the deletion flag, a blank for a live record, so the title starts at
  // the second.
  EXPECT_EQ(StoredRecord(table, 1).substr(0, 6), " First");
}

TEST_F(TableDataSetTest, AReadOnlyDatasetRefusesChanges) {
  const std::string table = MovieTable();
  MovieDataSet movies;
  movies.ReadOnly = true;
  movies.SetDbfFileName(table);
  movies.Open();
  EXPECT_FALSE(movies.CanModify());
  EXPECT_THROW(movies.Edit(), EDatabaseError);
  EXPECT_THROW(movies.Append(), EDatabaseError);
  EXPECT_THROW(movies.Delete(), EDatabaseError);
  // The refusals come before any state change, so the dataset is still browsing and needs no
  // Cancel.
  EXPECT_EQ(movies.State(), dsBrowse);
  EXPECT_EQ(StoredRecord(table, 1)[0], ' ');
}

TEST_F(TableDataSetTest, EachDatasetKeepsToItsOwnWorkarea) {
  const std::string table = MovieTable();
  WriteFileBytes(dir.file("other.dbf"),
                 StandardTable(0x03, {{"TITLE", 'C', 8}}, {"one     ", "two     "}));
  MovieDataSet movies, others;
  movies.SetDbfFileName(table);
  others.SetDbfFileName(dir.file("other.dbf"));
  movies.Open();
  others.Open();
  EXPECT_NE(movies.AreaNo, others.AreaNo);
  std::vector<std::string> seen;
  movies.First();
  others.First();
  // The two walks alternate, so each dataset has to select its own workarea again before it reads
  // or moves. The shorter table ends after two records and the longer one goes on alone.
  while (!movies.Eof() || !others.Eof()) {
    if (!movies.Eof()) seen.push_back(movies.FieldByName("TITLE").AsString());
    if (!others.Eof()) seen.push_back(others.FieldByName("TITLE").AsString());
    movies.Next();
    others.Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Star Wars", "one", "Alien", "two", "Blade Runner"}));
  others.Last();
  others.Edit();
  others.FieldByName("TITLE").SetAsString("deux");
  others.Post();
  // The edit lands in the second table, padded to the field's 8 characters, while record 2 of the
  // movie table keeps its title.
  EXPECT_EQ(StoredRecord(dir.file("other.dbf"), 2), " deux    ");
  EXPECT_EQ(StoredRecord(table, 2).substr(0, 6), " Alien");
}

TEST_F(TableDataSetTest, ReadsValuesInTheFrameworksForms) {
  const std::string table = MovieTable();
  {
    // Persistent fields: a calculated float of 8 bytes and the memo field shape the layout.
    MovieDataSet movies;
    movies.SetDbfFileName(table);
    // Fields have to be added while the dataset is closed; the last line of this block shows that
    // an open one refuses them.
    movies.AddField<TSvIntegerField>("YEAR").SetSize(4);
    movies.AddField<TMemoField>("PLOT");
    movies.AddField<TFloatField>("RATIO", fkCalculated);
    movies.OnCalcFields = [](TDataSet& d) {
      d.FieldByName("RATIO").SetAsFloat(d.FieldByName("YEAR").AsInteger() / 10.0);
    };
    movies.Open();
    // The record buffer is laid out in this order: 116 bytes of stored fields, the calculated and
    // memo area from 116, the record info from 129, the bookmark from 135, and the end at 139. A
    // change in the size of one part moves those after it.
    EXPECT_EQ(movies.RecordSize, 116);
    EXPECT_EQ(movies.CalcOffset, 116);
    EXPECT_EQ(movies.InfoOffset, 116 + 9 + 4);
    EXPECT_EQ(movies.BookmarkOffset, 116 + 9 + 4 + 6);
    EXPECT_EQ(movies.BufferSize, 116 + 9 + 4 + 6 + 4);
    EXPECT_EQ(movies.FieldByName("YEAR").AsInteger(), 1977);
    // The calculated value is worked out again for each record: 1977 / 10.0 gives 197.7 here and
    // 1979 gives 197.9 after Next.
    EXPECT_EQ(movies.FieldByName("RATIO").AsFloat(), 197.7);
    movies.Next();
    EXPECT_EQ(movies.FieldByName("RATIO").AsFloat(), 197.9);
    EXPECT_THROW(movies.AddField<TSvIntegerField>("X"), EDatabaseError) << "open";
  }
  TSvIntegerField wide;
  // 20 is the largest size this field class accepts.
  wide.SetSize(20);
  EXPECT_THROW(wide.SetSize(21), EDatabaseError);
  MovieDataSet movies;
  movies.SetDbfFileName(table);
  movies.Open();
  EXPECT_EQ(movies.DataSize, 116);
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Star Wars");
  EXPECT_EQ(movies.FieldByName("TITLE").Size(), 20);
  EXPECT_EQ(movies.FieldByName("YEAR").AsInteger(), 1977);
  EXPECT_EQ(movies.FieldByName("YEAR").Size(), 4);
  EXPECT_TRUE(movies.FieldByName("COLOR").AsBoolean());
  EXPECT_TRUE(movies.FieldAsBoolean("COLOR"));
  EXPECT_EQ(movies.FieldAsInteger("RUNTIME"), 121);
  EXPECT_EQ(movies.FieldByName("PREMIERE").AsDateTime(), EncodeDate(1977, 5, 25));
  EXPECT_EQ(movies.FieldByName("PREMIERE").Value(), Variant::FromDateTime(EncodeDate(1977, 5, 25)));
  EXPECT_EQ(movies.FieldByName("PREMIERE").DisplayText(), "05/25/77") << "the library's display form";
  int32_t block = 0;
  // GetData on the memo field copies out the raw block number stored in the record, not the memo's
  // text.
  ASSERT_TRUE(movies.FieldByName("PLOT").GetData(&block));
  EXPECT_EQ(block, 7);
  EXPECT_THROW(movies.FieldAsInteger("NOSUCH"), EDatabaseError);

  movies.Last();
  EXPECT_TRUE(movies.FieldByName("PREMIERE").IsNull()) << "a blank date is null";
  EXPECT_EQ(movies.FieldByName("PREMIERE").AsString(), "");
  EXPECT_FALSE(movies.FieldByName("COLOR").AsBoolean());
  EXPECT_FALSE(movies.FieldByName("TITLE").IsNull());
  EXPECT_EQ(dataset_settings.TrueText, "True");
  EXPECT_EQ(dataset_settings.FalseText, "False");

  // Numbers with decimals come rounded to the field's decimals; blanks read as empty text.
  WriteFileBytes(dir.file("price.dbf"),
                 StandardTable(0x03, {{"NAME", 'C', 6}, {"PRICE", 'N', 7, 2}},
                               {"      " "  12.35", "tea   " "  -0.10"}));
  MovieDataSet prices;
  prices.SetDbfFileName(dir.file("price.dbf"));
  prices.Open();
  EXPECT_EQ(prices.FieldByName("PRICE").DataType(), ftFloat);
  EXPECT_EQ(prices.FieldByName("PRICE").AsFloat(), 12.35);
  EXPECT_EQ(prices.FieldByName("NAME").AsString(), "");
  // A blank character field is empty text but not null, unlike the blank date above.
  EXPECT_FALSE(prices.FieldByName("NAME").IsNull());
  prices.Next();
  EXPECT_EQ(prices.FieldByName("PRICE").AsFloat(), -0.1);
}

TEST_F(TableDataSetTest, EditsPostsAndAppendsIntoTheFile) {
  const std::string table = MovieTable();
  MovieDataSet movies;
  movies.SetDbfFileName(table);
  movies.Open();
  EXPECT_THROW(movies.FieldByName("TITLE").SetAsString("x"), EDatabaseError)
      << "Dataset not in edit or insert mode";
  movies.Next();
  movies.Edit();
  movies.FieldByName("TITLE").SetAsString("Aliens");
  movies.FieldByName("YEAR").SetAsInteger(1986);
  movies.FieldByName("COLOR").SetAsBoolean(false);
  movies.FieldByName("PREMIERE").SetAsDateTime(EncodeDate(1986, 7, 18));
  // Drops the events of the opening and the move, so that the list holds just what Post fires.
  movies.events.clear();
  movies.Post();
  EXPECT_EQ(movies.events, (std::vector<std::string>{"BeforePost", "AfterPost"}));
  // The whole record is compared to show that the runtime, stars, director and plot, which were
  // not set, went back unchanged.
  EXPECT_EQ(StoredRecord(table, 2),
            " " + MovieRecord("Aliens", 1986, 'F', 117, "Sigourney Weaver", "Ridley Scott", 0,
                              "19860718"));
  EXPECT_EQ(movies.RecNo(), 2);
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Aliens");

  movies.Edit();
  movies.FieldByName("PREMIERE").Clear();
  movies.Post();
  // The sum is 109, the offset of PREMIERE behind the deletion flag and the seven fields before
  // it. A cleared date is stored as eight blanks.
  EXPECT_EQ(StoredRecord(table, 2).substr(1 + 20 + 4 + 1 + 3 + 50 + 20 + 10), "        ");

  movies.Edit();
  movies.FieldByName("TITLE").SetAsString("Gone");
  // Cancel has to bring back the old value in the buffer and leave the file as it was, so both are
  // checked.
  movies.Cancel();
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Aliens");
  EXPECT_EQ(StoredRecord(table, 2).substr(1, 20), "Aliens              ");

  movies.Append();
  movies.FieldByName("TITLE").SetAsString("Brazil");
  movies.FieldByName("YEAR").SetAsInteger(1985);
  // Text is read in the current display order, month/day/year here, and stored as 19850220.
  movies.FieldByName("PREMIERE").SetAsString("02/20/85");
  movies.Post();
  EXPECT_EQ(movies.RecordCount(), 4);
  EXPECT_EQ(movies.RecNo(), 4);
  // Fields not set in a new record are stored as typed defaults and not all as blanks: F for the
  // logical field and 0 for the numbers.
  EXPECT_EQ(StoredRecord(table, 4), " " + MovieRecord("Brazil", 1985, 'F', 0, "", "", 0, "19850220"));
  EXPECT_EQ(Titles(movies).back(), "Brazil");

  // A record inserted anywhere is stored at the end of the file.
  movies.First();
  movies.Insert();
  movies.FieldByName("TITLE").SetText("Metropolis");
  movies.FieldByName("PREMIERE").SetText("");
  movies.Post();
  // The insert began on record 1, yet the new row becomes record 5, after the four already there,
  // and stays current.
  EXPECT_EQ(movies.RecNo(), 5);
  EXPECT_EQ(StoredRecord(table, 5).substr(0, 21), " Metropolis          ");
  EXPECT_TRUE(movies.FieldByName("PREMIERE").IsNull());
}

// FoxPro's C field of 300: read and written whole through the framework's buffers.
TEST_F(TableDataSetTest, LongTextFieldsOfFoxProTablesGoWhole) {
  const std::string table = dir.file("long.dbf");
  const std::string text = std::string(299, 'x') + "y";
  // A length over 255 does not fit the one-byte length, so the decimals byte carries the high
  // part: 1 * 256 + 44 = 300.
  WriteFileBytes(table, StandardTable(0x03, {{"NOTE", 'C', 300 - 256, 1}, {"ID", 'N', 3}}, {text + "  1"}));
  MovieDataSet rows;
  rows.SetDbfFileName(table);
  rows.Open();
  EXPECT_EQ(rows.FieldByName("NOTE").AsString(), text);
  struct Case {
    std::string written;
    std::string stored;
  };
  // The order matters: 280 characters exceed what one length byte can count, "short" must then
  // blank out the rest of that longer value, and 300 fills the field with no padding.
  const Case cases[] = {{std::string(280, 'a'), std::string(280, 'a') + std::string(20, ' ')},
                        {"short", "short" + std::string(295, ' ')},
                        {std::string(300, 'b'), std::string(300, 'b')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written.size());
    rows.Edit();
    rows.FieldByName("NOTE").SetAsString(c.written);
    rows.Post();
    // The ID behind the long field must still read "  1", which shows that the write did not run
    // over its neighbour.
    EXPECT_EQ(StoredRecord(table, 1), " " + c.stored + "  1");
    EXPECT_EQ(rows.FieldByName("NOTE").AsString(), c.written);
  }
}

TEST_F(TableDataSetTest, FollowsTheEngineAndMirrorsRowsIntoIt) {
  MovieDataSet movies;
  movies.SetDbfFileName(MovieTable());
  movies.Open();
  // The engine's cursor moved on its own, as after an index search.
  GO(3);
  // The list is cleared so that only the resync shows. It fires AfterScroll alone, as the engine
  // has already moved by then.
  movies.events.clear();
  movies.ResyncToEngine();
  EXPECT_EQ(movies.RecNo(), 3);
  EXPECT_EQ(movies.events, (std::vector<std::string>{"AfterScroll"}));
  movies.First();
  // From record 1 the skips go to 2, to 3 and then past the end, which is the state a failed
  // search leaves.
  SKIP(1);
  SKIP(1);
  SKIP(1);
  ASSERT_TRUE(dEOF());
  movies.SyncAfterSeek();
  EXPECT_EQ(movies.RecNo(), 3) << "nothing found: the last record";
  EXPECT_TRUE(movies.Eof());

  // A grid's link puts the row it makes active into the engine's typed record.
  TDataSource source;
  source.SetDataSet(&movies);
  TSvDataLink rows;
  rows.SetBufferCount(3);
  rows.SetDataSource(&source);
  movies.First();
  // The engine keeps a character field as a length byte followed by the text, so the text starts
  // at slot + 1 and its padding is trimmed. The address is looked up on each call to read what is
  // there at that moment.
  const auto engine_title = [] {
    const uint8_t* slot = FieldAddress(FieldNo("TITLE"));
    return TrimRight(std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]));
  };
  // Rows are counted from 0. The order 1, 2, 0 changes the row at each step, so a record left over
  // from the step before would be noticed.
  rows.SetActiveRecord(1);
  EXPECT_EQ(engine_title(), "Alien");
  rows.SetActiveRecord(2);
  EXPECT_EQ(engine_title(), "Blade Runner");
  rows.SetActiveRecord(0);
  EXPECT_EQ(engine_title(), "Star Wars");

  movies.Close();
  // On a closed dataset the call leaves an error in error_state and throws nothing, because this
  // test has not turned engine failures into exceptions.
  movies.DirectOpenClose(true);
  EXPECT_EQ(error_state.ErrorCode, 1103);
  EXPECT_EQ(error_state.ErrorMessage, "DataSet must be active. SvDbf1");
}

TEST_F(TableDataSetTest, DeletesAndRestoresWithTheirEventsInOrder) {
  ReportEngineFailures();
  const std::string table = MovieTable();
  MovieDataSet movies;
  movies.SetDbfFileName(table);
  movies.Open();
  movies.Next();
  movies.events.clear();
  movies.SetDeleted(true);
  // A delete fires the scroll events inside its own pair even though the dataset stays on record
  // 2; the restore below fires no scroll events.
  EXPECT_EQ(movies.events,
            (std::vector<std::string>{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
  EXPECT_TRUE(movies.Deleted());
  EXPECT_EQ(movies.RecNo(), 2);
  EXPECT_EQ(StoredRecord(table, 2)[0], '*');

  movies.events.clear();
  movies.SetDeleted(false);
  EXPECT_EQ(movies.events, (std::vector<std::string>{"BeforeRestore", "AfterRestore"}));
  EXPECT_FALSE(movies.Deleted());
  EXPECT_EQ(StoredRecord(table, 2)[0], ' ');
  movies.events.clear();
  // The record is already live, so a second restore does nothing and stays silent.
  movies.SetDeleted(false);
  EXPECT_TRUE(movies.events.empty()) << "nothing to restore";

  // Hidden deleted records: a delete moves on, and the last visible one leaves an empty view.
  movies.SetHideDeletedRecs(true);
  movies.First();
  // Record 1 drops out of view as it is deleted, and the dataset goes forward to the next visible
  // one.
  movies.Delete();
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Alien");
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"Alien", "Blade Runner"}));
  EXPECT_EQ(movies.RecordCount(), 3) << "the count includes deleted records";
  // Titles left the dataset on Blade Runner, the last record, so this delete has nothing visible
  // after it and must fall back to Alien. The next one deletes Alien and leaves no visible record.
  movies.Delete();
  movies.Delete();
  EXPECT_TRUE(movies.IsEmpty());
  EXPECT_TRUE(movies.Eof());
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
}

TEST_F(TableDataSetTest, HidesDeletedRecordsWhenAsked) {
  ReportEngineFailures();
  MovieDataSet movies;
  // The middle flag marks Alien as deleted. Until hiding is switched on, it is still walked like
  // the others.
  movies.SetDbfFileName(MovieTable(" * "));
  movies.Open();
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"Star Wars", "Alien", "Blade Runner"}));
  movies.SetRecNo(2);
  EXPECT_TRUE(movies.Deleted());
  movies.SetHideDeletedRecs(true);
  // Hiding takes effect at once: the current record 2 is deleted, so the dataset steps forward to
  // 3.
  EXPECT_EQ(movies.RecNo(), 3) << "moved off the hidden record";
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"Star Wars", "Blade Runner"}));
  // Hiding only filters the view, so switching it off brings the third record back.
  movies.SetHideDeletedRecs(false);
  EXPECT_EQ(Titles(movies).size(), 3u);
}

TEST_F(TableDataSetTest, LocatesAndLooksUpByOneAndSeveralFields) {
  ReportEngineFailures();
  MovieDataSet movies;
  movies.SetDbfFileName(MovieTable());
  movies.Open();
  // Two movies have this director; the first in table order, record 2, is taken.
  EXPECT_TRUE(movies.Locate("DIRECTOR", {"Ridley Scott"}));
  EXPECT_EQ(movies.RecNo(), 2);
  // Field names are joined by semicolons and matched to the values in order. Both must agree,
  // which passes over Alien and finds record 3.
  EXPECT_TRUE(movies.Locate("TITLE;DIRECTOR", {"Blade Runner", "Ridley Scott"}));
  EXPECT_EQ(movies.RecNo(), 3);
  EXPECT_FALSE(movies.Locate("TITLE", {"Blade"})) << "a whole value unless a partial key";
  // A search that fails leaves the current record alone.
  EXPECT_EQ(movies.RecNo(), 3);
  // With both options "star" matches the beginning of "Star Wars" regardless of case.
  EXPECT_TRUE(movies.Locate("TITLE", {"star"}, loCaseInsensitive | loPartialKey));
  EXPECT_EQ(movies.RecNo(), 1);
  EXPECT_TRUE(movies.Locate("YEAR", {1979}));
  EXPECT_EQ(movies.RecNo(), 2);
  EXPECT_THROW(movies.Locate("NOSUCH", {1}), EDatabaseError);

  movies.First();
  std::vector<Variant> found = movies.Lookup("TITLE;DIRECTOR", {"Blade Runner", "Ridley Scott"},
                                             "YEAR;STARS;PREMIERE");
  // One value comes back for each result field, in the order asked; the blank premiere comes back
  // as an empty Variant.
  EXPECT_EQ(found, (std::vector<Variant>{1982, "Harrison Ford", Variant()}));
  EXPECT_EQ(movies.RecNo(), 1) << "lookup leaves the cursor where it was";
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Star Wars");
  // Stepping on from record 1 to 2 shows that the lookup put back the position that moves start
  // from, not just the values shown.
  movies.Next();
  EXPECT_EQ(movies.RecNo(), 2);
  found = movies.Lookup("YEAR", {1977}, "TITLE");
  EXPECT_EQ(found, (std::vector<Variant>{"Star Wars"}));
  // When nothing matches, the result is one empty Variant and not an empty list.
  EXPECT_EQ(movies.Lookup("YEAR", {2001}, "TITLE"), (std::vector<Variant>{Variant()}));
}

TEST_F(TableDataSetTest, PositionsByRecordNumberAndBookmark) {
  MovieDataSet movies;
  movies.SetDbfFileName(MovieTable());
  movies.Open();
  movies.SetRecNo(3);
  EXPECT_EQ(movies.FieldByName("TITLE").AsString(), "Blade Runner");
  movies.events.clear();
  movies.SetRecNo(3);
  EXPECT_TRUE(movies.events.empty()) << "no scroll to the current record";
  const TBookmark third = movies.GetBookmark();
  movies.First();
  const TBookmark first = movies.GetBookmark();
  // Bookmarks compare by position in the table, so the one for record 1 is less than the one for
  // record 3.
  EXPECT_EQ(movies.CompareBookmarks(&first, &third), -1);
  EXPECT_EQ(movies.CompareBookmarks(&third, &first), 1);
  // Two null bookmarks are equal, and a null first argument compares as greater than a real one.
  EXPECT_EQ(movies.CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(movies.CompareBookmarks(nullptr, &first), 1);
  EXPECT_TRUE(movies.BookmarkValid(third));
  movies.GotoBookmark(third);
  EXPECT_EQ(movies.RecNo(), 3);
  // Built by hand as four bytes with 9 in the first, a position past the three records in the
  // table.
  TBookmark beyond(4, 0);
  beyond[0] = 9;
  EXPECT_FALSE(movies.BookmarkValid(beyond));

  // 0 and 4 lie just outside the valid range of 1 to 3. Both must end on the last record with
  // AtEnd set, and First brings the dataset back before each try.
  for (int32_t n : {0, 4}) {
    movies.First();
    movies.SafeGo(n);
    EXPECT_TRUE(movies.AtEnd) << n;
    EXPECT_EQ(RecNo(), 3u) << n;
  }
}

TEST_F(TableDataSetTest, OpeningFailuresRaiseTheirTexts) {
  MovieDataSet movies;
  try {
    movies.Open();
    // Without this line an open that wrongly succeeds would pass unnoticed, since the checks on
    // the text sit in the handler.
    ADD_FAILURE() << "opened without a name";
  } catch (const EDatasetError& e) {
    EXPECT_STREQ(e.what(), "Missing DbfFilename property");
  }
  EXPECT_FALSE(movies.Active());
  movies.SetDbfFileName(dir.file("absent.dbf"));
  try {
    movies.Open();
    ADD_FAILURE() << "opened a missing table";
  } catch (const EDatasetError& e) {
    // rfind with position 0 tests whether the text begins this way; the rest of the message is
    // left open.
    EXPECT_EQ(std::string(e.what()).rfind("Dataset error: Error # 2 ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(movies.Active());
  // IsEmptyDbf has to be called for the checks below, since it sets the error they read. The call
  // runs first, so the error code is read after it.
  EXPECT_FALSE(movies.IsEmptyDbf() && error_state.ErrorCode == 0);
  EXPECT_EQ(error_state.ErrorCode, 1103);
  EXPECT_EQ(error_state.ErrorMessage, "Database is not open [SvDbf1.s_IsEmptyDbf]");
}

TEST_F(TableDataSetTest, FileNamesGetTheDefaultExtension) {
  struct Case {
    const char* given;
    const char* stored;
  };
  // The added extension follows the case of the name. Outer blanks are trimmed, a name that ends
  // in a dot counts as having an extension, and a blank name stays empty.
  const Case cases[] = {{"  movie  ", "movie.dbf"}, {"MOVIE", "MOVIE.DBF"},
                        {"movie.", "movie."},       {"data/movie.dbf", "data/movie.dbf"},
                        {"   ", ""}};
  for (const Case& c : cases) {
    MovieDataSet movies;
    movies.SetDbfFileName(c.given);
    EXPECT_EQ(movies.DbfFileName(), c.stored) << c.given;
  }
}

TEST_F(TableDataSetTest, CreatesTablesFromFieldDefinitions) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool created;
    std::vector<FieldDescriptor> fields;  // name, type, length, decimals
    std::vector<std::string> warnings;
  };
  // The corrections shown are: numbers are cut to length 20 and their decimals to at most two
  // below it, so 25,24 becomes 20,18; a lower-case n becomes C; B becomes M; and text is cut to
  // 254. The type X is dropped with no message, but a line with two commas stops the creation,
  // also with no message.
  const Case cases[] = {
      {"the movie table",
       {"title, C, 20, 0", "year, N, 4, 0", "premiere, D, 8, 0"},
       true,
       {{"TITLE", 'C', 20, 0, 0}, {"YEAR", 'N', 4, 0, 0}, {"PREMIERE", 'D', 8, 0, 0}},
       {}},
      {"corrections",
       {"amount, N, 25, 2", "qty, n, 5, 0", "pic, B, 10, 0", "x, C, 255, 0", "skip, X, 1, 0"},
       true,
       {{"AMOUNT", 'N', 20, 2, 0}, {"QTY", 'C', 5, 0, 0}, {"PIC", 'M', 10, 0, 0},
        {"X", 'C', 254, 0, 0}},
       {"Invalid field definition for SvDbf1: amount,N,25,2. Will use corrected definition: "
        "amount,N,20,2",
        "Invalid field definition for SvDbf1: qty,n,5,0. Will use corrected definition: qty,C,5,0",
        "Invalid field definition for SvDbf1: pic,B,10,0. Will use corrected definition: pic,M,10,0",
        "Invalid field definition for SvDbf1: x,C,255,0. Will use corrected definition: x,C,254,0"}},
      {"decimals kept below the length", {"n, N, 25, 24"}, true, {{"N", 'N', 20, 18, 0}},
       {"Invalid field definition for SvDbf1: n,N,25,24. Will use corrected definition: n,N,20,18"}},
      {"two commas", {"title, C, 20, 0", "a, C, 10"}, false, {}, {}},
      {"no lines", {}, false, {}, {"FieldList.Count is <= 0 trying to create a database"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture gathers messages over the whole test, so they are cleared to leave this case's
    // own.
    messages.clear();
    // The case's index in the array names the file, t0.dbf, t1.dbf and so on, so no table from an
    // earlier case can satisfy or upset the check for existence.
    const std::string table = dir.file(std::string("t") + std::to_string(&c - cases) + ".dbf");
    MovieDataSet movies;
    movies.SetDbfFileName(table);
    movies.DbfFields = c.lines;
    EXPECT_EQ(movies.CreateTableFromFields(), c.created);
    EXPECT_EQ(messages, c.warnings);
    if (!c.created) {
      EXPECT_FALSE(std::filesystem::exists(table));
      continue;
    }
    movies.Open();
    std::vector<FieldDescriptor> fields;
    // The structure is read from the engine's open workarea, so it is what was written to the file
    // and not the definition lines given.
    for (const FieldDescriptor& f : CurrentWorkarea()->dbf.fields) {
      fields.push_back({f.name, f.type, f.length, f.decimals, 0});
    }
    // The loop below indexes both lists, so the test has to stop here if the counts differ.
    ASSERT_EQ(fields.size(), c.fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].name, c.fields[i].name);
      EXPECT_EQ(fields[i].type, c.fields[i].type);
      EXPECT_EQ(fields[i].length, c.fields[i].length);
      EXPECT_EQ(fields[i].decimals, c.fields[i].decimals);
    }
  }
}

TEST_F(TableDataSetTest, WhileDesigningShowsTheStructureAndOneRecord) {
  const std::string table = MovieTable();
  MovieDataSet movies(true);
  movies.SetDbfFileName(table);
  movies.Open();
  // Opening fills the definition lines from the file in the form CreateTableFromFields takes, with
  // the names in lower case.
  EXPECT_EQ(movies.DbfFields,
            (std::vector<std::string>{"title, C, 20, 0", "year, N, 4, 0", "color, L, 1, 0",
                                      "runtime, N, 3, 0", "stars, C, 50, 0",
                                      "director, C, 20, 0", "plot, M, 10, 0",
                                      "premiere, D, 8, 0"}));
  EXPECT_EQ(CurrentWorkarea(), nullptr) << "the table is closed again";
  // The file holds three records, but the design view reports just the first, and a walk ends
  // after it.
  EXPECT_EQ(movies.RecordCount(), 1);
  EXPECT_EQ(Titles(movies), (std::vector<std::string>{"Star Wars"}));
  EXPECT_FALSE(movies.Deleted());
  // The blob stream opens and closes the table around each memo.
  movies.DirectOpenClose(true);
  // While designing, the table is closed between uses, so true opens it for the memo and false
  // must follow to close it again.
  EXPECT_NE(CurrentWorkarea(), nullptr);
  movies.DirectOpenClose(false);
  EXPECT_EQ(CurrentWorkarea(), nullptr);
  movies.Close();
  SetRaiseErrors(false);
}

TEST_F(TableDataSetTest, DateTextsConvertStrictlyOrLeniently) {
  struct Case {
    uint8_t format;
    const char* text;
    double strict;
  };
  // Code 0 is month/day/year, 2 is day/month/year and 1 is year.month.day. Two-digit years here
  // fall in the 1900s, and leading blanks are skipped. Blank, empty and impossible dates such as
  // month 13 give 0 and do not throw.
  const Case cases[] = {
      {0, "05/25/77", EncodeDate(1977, 5, 25)}, {0, "  05/25/1977", EncodeDate(1977, 5, 25)},
      {2, "25/05/77", EncodeDate(1977, 5, 25)}, {1, "77.05.25", EncodeDate(1977, 5, 25)},
      {0, "  /  /  ", 0},                       {0, "13/45/77", 0},
      {0, "", 0},
  };
  for (const Case& c : cases) {
    date_settings.DateFormatCode = c.format;
    EXPECT_EQ(StrictDisplayToDateTime(c.text), c.strict) << c.text;
  }
  date_settings.DateFormatCode = 0;
  // The lenient form also turns empty text into 0, but it throws on text that it cannot read as a
  // date.
  EXPECT_EQ(LenientDisplayToDateTime(""), 0);
  EXPECT_THROW(LenientDisplayToDateTime("no date"), EConvertError);
}

}  // namespace
}  // namespace sorvel::test
