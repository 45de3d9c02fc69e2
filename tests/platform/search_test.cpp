/*
 * Tests calculated fields, key searches, lookups and filters of a data set on an in-memory movie
 * table. The fixture adds the fields and opens ten records whose year is 1950 plus the number in
 * the title, so Movie 7 has 1957. Tests move the cursor or search, then read back through the
 * field objects, Title or Cell, and a data source with a recording link shows which rows a grid
 * would hold. The last test builds a smaller table of its own, whose lookup field points back into
 * the same data set.
 */
#include <gtest/gtest.h>

#include "platform/data/DatabaseError.h"
#include "platform/data/IntegerField.h"
#include "platform/data/StringField.h"
#include "platform/dataset_fixtures.h"

namespace sorvel {
namespace {

using test::Movies;
using test::RecordingLink;
using test::RowTitles;

// Movies with two calculated fields, AGE from YEAR and LABEL from TITLE and YEAR, made before
// opening so that the data fields come from the field definitions as persistent ones.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    movies->AddField<TStringField>("TITLE", fkData, 20);
    movies->AddField<TIntegerField>("YEAR");
    age = &movies->AddField<TIntegerField>("AGE", fkCalculated);
    label = &movies->AddField<TStringField>("LABEL", fkCalculated, 30);
    // The handler writes through the age and label pointers, so both fields must be added before
    // the first calculation. For Movie 1 it sets AGE to 2000 - 1951 = 49 and LABEL to "Movie 1
    // (1951)".
    movies->OnCalcFields = [this](TDataSet& dataset) {
      ++calculations;
      const TField& year = dataset.FieldByName("YEAR");
      if (!year.IsNull()) age->SetAsInteger(2000 - year.AsInteger());
      label->SetAsString(dataset.FieldByName("TITLE").AsString() + " (" + year.AsString() + ")");
    };
    movies->Open();
  }
  std::string Title() { return movies->FieldByName("TITLE").AsString(); }
  std::unique_ptr<test::MemoryDataSet> movies = Movies(10);
  TField* age = nullptr;
  TField* label = nullptr;
  int calculations = 0;
};

TEST_F(SearchTest, CalculatedFieldsOfEveryBuffer) {
  EXPECT_EQ(movies->FieldCount(), 4);  // persistent fields only: no RATING and the rest
  EXPECT_EQ(age->AsInteger(), 49);
  EXPECT_EQ(label->AsString(), "Movie 1 (1951)");
  TDataSource source(movies.get());
  RecordingLink grid(source, 3);
  std::vector<std::string> labels;
  for (int row = 0; row < grid.RecordCount(); ++row) {
    // One field object serves all the rows: its value comes from the buffer made active here, so
    // each buffer must carry its own calculated values.
    grid.SetActiveRecord(row);
    labels.push_back(label->AsString());
  }
  grid.SetActiveRecord(0);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Movie 1 (1951)", "Movie 2 (1952)", "Movie 3 (1953)"}));
  // A changed data field recalculates at once while editing.
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(1990);
  EXPECT_EQ(age->AsInteger(), 10);
  EXPECT_EQ(label->AsString(), "Movie 1 (1990)");
  // With AutoCalcFields off, AGE keeps the 10 worked out for 1990. The 2000 - 1980 = 20 for the
  // new year appears only after the post.
  movies->AutoCalcFields = false;
  movies->FieldByName("YEAR").SetAsInteger(1980);
  EXPECT_EQ(age->AsInteger(), 10);
  movies->Post();  // the record is fetched again, calculated afresh
  EXPECT_EQ(age->AsInteger(), 20);
  // Outside the calculation a calculated field is written only while editing.
  EXPECT_THROW(age->SetAsInteger(1), EDatabaseError);
  movies->Edit();
  age->SetAsInteger(1);
  EXPECT_EQ(age->AsInteger(), 1);
  movies->Cancel();
}

TEST_F(SearchTest, LocateByOneOrSeveralFields) {
  struct Case {
    const char* fields;
    std::vector<Variant> keys;
    TLocateOptions options;
    const char* found;
  };
  // A null found means that no record matches. "Movie 1" as a partial key also fits Movie 10, and
  // the earlier record is expected. AGE 42 belongs to 1958, hence Movie 8.
  const Case cases[] = {
      {"TITLE", {"Movie 7"}, 0, "Movie 7"},
      {"title", {"MOVIE 4"}, loCaseInsensitive, "Movie 4"},
      {"TITLE", {"MOVIE 4"}, 0, nullptr},
      {"TITLE", {"Movie 1"}, loPartialKey, "Movie 1"},
      {"TITLE", {"Movie"}, 0, nullptr},
      {"YEAR", {1955}, 0, "Movie 5"},
      {"YEAR", {1955.0}, 0, "Movie 5"},
      {"YEAR", {"1956"}, 0, "Movie 6"},  // a text key compares with the field's text
      {"TITLE;YEAR", {"Movie 8", 1958}, 0, "Movie 8"},
      {"TITLE; YEAR", {"Movie 8", 1959}, 0, nullptr},
      {"AGE", {42}, 0, "Movie 8"},  // calculated fields are keys too
      {"YEAR", {Variant()}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields + std::string(" ") + (c.found ? c.found : "none"));
    // Starting on Movie 3 makes a miss visible, as the title must not change, and makes the search
    // for Movie 1 find a record behind the cursor.
    movies->MoveBy(2);
    const std::string before = Title();
    int scrolls = 0;
    movies->AfterScroll = [&](TDataSet&) { ++scrolls; };
    EXPECT_EQ(movies->Locate(c.fields, c.keys, c.options), c.found != nullptr);
    EXPECT_EQ(Title(), c.found ? c.found : before);
    EXPECT_EQ(scrolls, c.found ? 1 : 0);
    // The handler holds a reference to this round's scrolls, so it is removed before First moves
    // the cursor and before the counter goes out of scope.
    movies->AfterScroll = nullptr;
    movies->First();
  }
  // Two key fields need two keys. A wrong count or an unknown field raises an error instead of
  // returning false like a plain miss.
  EXPECT_THROW(movies->Locate("TITLE;YEAR", {"Movie 1"}), EDatabaseError);
  EXPECT_THROW(movies->Locate("NOPE", {1}), EDatabaseError);
}

TEST_F(SearchTest, LocateCentresTheRecordAndPostsFirst) {
  TDataSource source(movies.get());
  RecordingLink grid(source, 5);
  movies->Edit();
  movies->FieldByName("TITLE").SetAsString("Edited");
  EXPECT_TRUE(movies->Locate("YEAR", {1957}));
  EXPECT_EQ(movies->Cell(0, "TITLE"), Variant("Edited"));
  // The found record sits in the middle of the five rows, at index 2, with two records above it
  // and two below.
  EXPECT_EQ(grid.ActiveRecord(), 2);
  EXPECT_EQ(RowTitles(grid),
            (std::vector<std::string>{"Movie 5", "Movie 6", "Movie 7", "Movie 8", "Movie 9"}));
}

TEST_F(SearchTest, LookupReturnsTheFoundRecordsValuesAndStaysPut) {
  movies->MoveBy(1);
  const int fetches = movies->Fetches;
  std::vector<Variant> found = movies->Lookup("YEAR", {1959}, "TITLE;AGE;LABEL");
  // AGE is 2000 - 1959 = 41: calculated fields in the result belong to the found record, not to
  // the current one.
  EXPECT_EQ(found, (std::vector<Variant>{"Movie 9", 41, "Movie 9 (1959)"}));
  EXPECT_GT(movies->Fetches, fetches);
  EXPECT_EQ(Title(), "Movie 2");
  EXPECT_EQ(movies->State(), dsBrowse);
  EXPECT_EQ(label->AsString(), "Movie 2 (1952)");
  movies->Next();  // and the cursor is back where it was
  EXPECT_EQ(Title(), "Movie 3");
  // A miss gives one null for each result field asked for, not an empty list.
  EXPECT_EQ(movies->Lookup("YEAR", {1800}, "TITLE;YEAR"),
            (std::vector<Variant>{Variant(), Variant()}));
  // While editing the pending change stays.
  movies->Edit();
  movies->FieldByName("TITLE").SetAsString("Pending");
  EXPECT_EQ(movies->Lookup("TITLE", {"Movie 4"}, "YEAR"), std::vector<Variant>{1954});
  EXPECT_EQ(movies->State(), dsEdit);
  EXPECT_EQ(Title(), "Pending");
  movies->Post();
  // Next had moved to Movie 3, so the posted title is in row 2, counted from 0.
  EXPECT_EQ(movies->Cell(2, "TITLE"), Variant("Pending"));
}

TEST_F(SearchTest, LookupFieldsShowAnotherDataSetsValues) {
  test::MemoryDataSet directors({{"YEAR", ftInteger}, {"NAME", ftString, 20}});
  directors.AddRow({1951, "First"});
  directors.AddRow({1953, "Third"});
  directors.Open();
  // SetUp has already opened the data set, so it is closed before another persistent field is
  // added and opened again afterwards.
  movies->Close();
  auto& director = movies->AddField<TStringField>("DIRECTOR", fkLookup, 20);
  // The movie's YEAR is searched for in the YEAR of directors, and the NAME found there becomes
  // the value. Without a match, as for 1952, the field reads as empty text.
  director.LookupDataSet = &directors;
  director.KeyFields = "YEAR";
  director.LookupKeyFields = "YEAR";
  director.LookupResultField = "NAME";
  movies->Open();
  std::vector<std::string> names;
  for (; !movies->Eof(); movies->Next()) names.push_back(director.AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"First", "", "Third", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(movies->Locate("DIRECTOR", {"Third"}));
  EXPECT_EQ(Title(), "Movie 3");
}

TEST_F(SearchTest, FilterAndFindRecord) {
  movies->OnFilterRecord = [](TDataSet& dataset, bool& accept) {
    accept = dataset.FieldByName("YEAR").AsInteger() % 3 == 0;  // 1953, 1956, 1959
    EXPECT_EQ(dataset.State(), dsFilter);
  };
  movies->SetFiltered(true);
  std::vector<std::string> titles;
  for (movies->First(); !movies->Eof(); movies->Next()) titles.push_back(Title());
  EXPECT_EQ(titles, (std::vector<std::string>{"Movie 3", "Movie 6", "Movie 9"}));
  EXPECT_TRUE(movies->FindFirst());
  EXPECT_EQ(Title(), "Movie 3");
  EXPECT_TRUE(movies->FindNext());
  EXPECT_EQ(Title(), "Movie 6");
  EXPECT_TRUE(movies->FindLast());
  EXPECT_EQ(Title(), "Movie 9");
  // Movie 9 is the last record that passes the filter, so there is nothing to move to, and Found
  // reports the failed search.
  EXPECT_FALSE(movies->FindNext());
  EXPECT_FALSE(movies->Found());
  movies->SetFiltered(false);
  EXPECT_EQ(Title(), "Movie 1");
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

// SAME finds its own record through YEAR, so a search made for it can meet SAME again in the same
// data set. The test passes only if that comes to an end and the value is still right on the first
// and the last record.
TEST(LookupFields, ALookupIntoItsOwnDataSetEnds) {
  auto movies = test::Movies(4);
  movies->AddField<TStringField>("TITLE", fkData, 20);
  movies->AddField<TIntegerField>("YEAR");
  auto& same = movies->AddField<TStringField>("SAME", fkLookup, 20);
  same.LookupDataSet = movies.get();
  same.KeyFields = "YEAR";
  same.LookupKeyFields = "YEAR";
  same.LookupResultField = "TITLE";
  movies->Open();
  EXPECT_EQ(same.AsString(), "Movie 1");
  movies->Last();
  EXPECT_EQ(same.AsString(), "Movie 4");
}

}  // namespace
}  // namespace sorvel
