/*
 * Drives an in-memory dataset of movies through opening, moving, editing, posting and closing, and
 * checks the state, the stored rows and the order of events after the actions. Handlers put on the
 * dataset append their names to one shared list, which is emptied before an action whose events
 * are to be compared. Later tests refuse posts on purpose, leave a required field empty, and
 * attach a source and a link to see which notifications reach them. The last two tests work
 * without the fixture and cover failed opens and the destruction of dataset, source and link in
 * different orders.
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

// Writes down every event of a dataset, in order.
std::vector<std::string> events;
// Each handler keeps just the pointer to its name, which is enough because the names are string
// literals. A test may replace a handler afterwards, and that event then no longer reaches the
// list.
void Record(TDataSet& dataset) {
  auto on = [](const char* name) { return [name](TDataSet&) { events.push_back(name); }; };
  dataset.BeforeOpen = on("BeforeOpen");
  dataset.AfterOpen = on("AfterOpen");
  dataset.BeforeClose = on("BeforeClose");
  dataset.AfterClose = on("AfterClose");
  dataset.BeforeInsert = on("BeforeInsert");
  dataset.AfterInsert = on("AfterInsert");
  dataset.BeforeEdit = on("BeforeEdit");
  dataset.AfterEdit = on("AfterEdit");
  dataset.BeforePost = on("BeforePost");
  dataset.AfterPost = on("AfterPost");
  dataset.BeforeCancel = on("BeforeCancel");
  dataset.AfterCancel = on("AfterCancel");
  dataset.BeforeDelete = on("BeforeDelete");
  dataset.AfterDelete = on("AfterDelete");
  dataset.BeforeScroll = on("BeforeScroll");
  dataset.AfterScroll = on("AfterScroll");
  dataset.BeforeRefresh = on("BeforeRefresh");
  dataset.AfterRefresh = on("AfterRefresh");
  dataset.OnNewRecord = on("OnNewRecord");
}

using Log = std::vector<std::string>;

// The dataset has five rows and is still closed when a test starts, so that opening can be
// observed too. The event list is global and outlives the fixture, hence the clearing in SetUp.
class DataSetStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    Record(*movies);
  }
  // The events of one action, the log emptied first.
  Log EventsOf(const std::function<void()>& action) {
    events.clear();
    action();
    return events;
  }
  std::string Title() {
    // The default fields disappear when the dataset closes. FindField then returns null, where
    // FieldByName would throw.
    const TField* title = movies->FindField("TITLE");
    return title ? title->AsString() : "(no field)";
  }
  std::unique_ptr<test::MemoryDataSet> movies = Movies(5);
};

// The steps run in order on one dataset, and each starts from the state and record the one before
// it left. A new step in the middle can therefore change what the later ones must expect.
TEST_F(DataSetStateTest, EveryOperationWithItsEventsAndState) {
  struct Step {
    const char* what;
    std::function<void()> action;
    Log events;
    TDataSetState state;
    const char* title;
  };
  const Step steps[] = {
      {"open",
       [&] { movies->Open(); },
       {"BeforeOpen", "AfterOpen", "AfterScroll"},
       dsBrowse,
       "Movie 1"},
      {"next", [&] { movies->Next(); }, {"BeforeScroll", "AfterScroll"}, dsBrowse, "Movie 2"},
      {"edit", [&] { movies->Edit(); }, {"BeforeEdit", "AfterEdit"}, dsEdit, "Movie 2"},
      {"edit again", [&] { movies->Edit(); }, {}, dsEdit, "Movie 2"},
      {"change",
       [&] { movies->FieldByName("TITLE").SetAsString("Changed"); },
       {},
       dsEdit,
       "Changed"},
      {"post", [&] { movies->Post(); }, {"BeforePost", "AfterPost"}, dsBrowse, "Changed"},
      {"edit and cancel",
       [&] {
         // The typed title lives in the edited record until it is posted, so Cancel brings back
         // "Changed" from the step before.
         movies->Edit();
         movies->FieldByName("TITLE").SetAsString("Lost");
         movies->Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"},
       dsBrowse,
       "Changed"},
      {"insert",
       [&] { movies->Insert(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
       dsInsert,
       ""},
      {"cancel the insert",
       [&] { movies->Cancel(); },
       {"BeforeCancel", "AfterCancel"},
       dsBrowse,
       "Changed"},
      {"append",
       [&] { movies->Append(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"},
       dsInsert,
       ""},
      {"post the append",
       [&] {
         // Posting leaves the appended record active. The delete step that follows removes it, and
         // the record before it, "Movie 5", becomes active.
         movies->FieldByName("TITLE").SetAsString("Appended");
         movies->Post();
       },
       {"BeforePost", "AfterPost"},
       dsBrowse,
       "Appended"},
      {"delete",
       [&] { movies->Delete(); },
       {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"},
       dsBrowse,
       "Movie 5"},
      {"first", [&] { movies->First(); }, {"BeforeScroll", "AfterScroll"}, dsBrowse, "Movie 1"},
      {"prior at the start", [&] { movies->Prior(); }, {}, dsBrowse, "Movie 1"},
      {"refresh",
       [&] { movies->Refresh(); },
       {"BeforeRefresh", "AfterRefresh"},
       dsBrowse,
       "Movie 1"},
      {"close", [&] { movies->Close(); }, {"BeforeClose", "AfterClose"}, dsInactive, "(no field)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(EventsOf(step.action), step.events);
    EXPECT_EQ(movies->State(), step.state);
    EXPECT_EQ(Title(), step.title);
  }
  // The canceled insert left no row and the appended one was deleted, so five remain. Cell counts
  // rows from 0: row 1 is the second movie, whose edit was posted.
  EXPECT_EQ(movies->RowCount(), 5);
  EXPECT_EQ(movies->Cell(1, "TITLE"), Variant("Changed"));
  EXPECT_EQ(movies->Cell(4, "TITLE"), Variant("Movie 5"));
}

TEST_F(DataSetStateTest, MovingAwayPostsAChangeAndCancelsAnUntouchedInsert) {
  movies->Open();
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(2000);
  // The pending change is posted before the scroll begins, so a post that fails would keep the
  // dataset on the record.
  EXPECT_EQ(EventsOf([&] { movies->Next(); }),
            (Log{"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}));
  EXPECT_EQ(movies->Cell(0, "YEAR"), Variant(2000));
  movies->Insert();
  movies->Next();  // nothing typed into the new record: it goes
  EXPECT_EQ(movies->RowCount(), 5);
  movies->Append();
  movies->FieldByName("TITLE").SetAsString("Kept");
  // Moving away posts this new record because a title was typed into it; it becomes the sixth row,
  // index 5.
  movies->First();
  EXPECT_EQ(movies->RowCount(), 6);
  EXPECT_EQ(movies->Cell(5, "TITLE"), Variant("Kept"));
}

TEST_F(DataSetStateTest, InsertPutsTheRecordBeforeTheActiveOne) {
  movies->Open();
  // From Movie 1 this reaches Movie 3. The new record takes its place as number 3, and Movie 3
  // comes next.
  movies->MoveBy(2);
  movies->Insert();
  movies->FieldByName("TITLE").SetAsString("Inserted");
  movies->Post();
  EXPECT_EQ(Title(), "Inserted");
  EXPECT_EQ(movies->RecNo(), 3);
  movies->Next();
  EXPECT_EQ(Title(), "Movie 3");
  // Movie 3 is active, so "Second" goes in front of it. The values are given in field order and
  // posted at once; in the next call the empty Variant leaves RATING null.
  movies->InsertRecord({"Second", 1999});
  movies->AppendRecord({"Last", 2024, Variant(), true});
  EXPECT_EQ(Title(), "Last");
  std::vector<std::string> titles;
  for (int i = 0; i < movies->RowCount(); ++i)
    titles.push_back(movies->Cell(i, "TITLE").AsString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Movie 1", "Movie 2", "Inserted", "Second", "Movie 3",
                                              "Movie 4", "Movie 5", "Last"}));
  EXPECT_TRUE(movies->Cell(7, "RATING").IsNull());
}

TEST_F(DataSetStateTest, RequestsTheStateDoesNotAllow) {
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  const Case closed[] = {
      {"first", [&] { movies->First(); }, "Cannot perform this operation on a closed dataset"},
      {"edit", [&] { movies->Edit(); }, "Cannot perform this operation on a closed dataset"},
      {"record count", [&] { movies->RecordCount(); },
       "Cannot perform this operation on a closed dataset"},
  };
  // An action that throws nothing yields "no error", which then shows up as a mismatch in the
  // comparison. Exceptions of other types pass through and fail the test.
  auto message_of = [](const std::function<void()>& action) -> std::string {
    try {
      action();
    } catch (const EDatabaseError& e) {
      return e.what();
    }
    return "no error";
  };
  for (const Case& c : closed) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(message_of(c.action), c.message);
  }
  movies->Open();
  EXPECT_EQ(message_of([&] { movies->FieldByName("TITLE").SetAsString("x"); }),
            "Dataset not in edit or insert mode");
  EXPECT_EQ(message_of([&] { movies->AddField<TIntegerField>("EXTRA"); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(message_of([&] { movies->FieldByName("NOPE"); }), "Field 'NOPE' not found");
  // Set while the dataset is open, and it takes effect at the next request. The refused requests
  // leave the state at browse.
  movies->ReadOnlyTable = true;
  EXPECT_EQ(message_of([&] { movies->Edit(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(message_of([&] { movies->Delete(); }), "Cannot modify a read-only dataset");
  EXPECT_EQ(movies->State(), dsBrowse);
}

TEST_F(DataSetStateTest, EmptyDataSet) {
  auto empty = Movies(0);
  empty->Open();
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_TRUE(empty->Bof());
  EXPECT_TRUE(empty->Eof());
  // With no records, moving returns 0 and fields read as null instead of failing, but Delete has
  // nothing to act on and throws.
  EXPECT_EQ(empty->MoveBy(3), 0);
  EXPECT_TRUE(empty->FieldByName("TITLE").IsNull());
  EXPECT_THROW(empty->Delete(), EDatabaseError);
  empty->Edit();  // nothing to edit: a new record instead
  EXPECT_EQ(empty->State(), dsInsert);
  // The new record counts as soon as it is begun, before it is posted.
  EXPECT_FALSE(empty->IsEmpty());
  empty->FieldByName("TITLE").SetAsString("First of all");
  empty->Post();
  EXPECT_EQ(empty->RowCount(), 1);
  EXPECT_FALSE(empty->IsEmpty());
  empty->Delete();
  EXPECT_TRUE(empty->IsEmpty());
  EXPECT_EQ(empty->RowCount(), 0);
}

TEST_F(DataSetStateTest, ErrorEventsRetryAbortOrFail) {
  movies->Open();
  // The first two attempts are refused and the handler answers each with a retry, so the third one
  // stores the value. A handler that always retries ends only because the refusals run out.
  movies->FailingPosts = 2;
  int asked = 0;
  movies->OnPostError = [&](TDataSet&, const EDatabaseError& error, TDataAction& action) {
    EXPECT_STREQ(error.what(), "Post refused");
    ++asked;
    action = daRetry;
  };
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(1);
  movies->Post();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(movies->Cell(0, "YEAR"), Variant(1));

  movies->FailingPosts = 1;
  // daAbort turns the failure into EAbort, not the original error. The single refusal is used up
  // by then, so the second Post goes through.
  movies->OnPostError = [](TDataSet&, const EDatabaseError&, TDataAction& action) {
    action = daAbort;
  };
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(2);
  EXPECT_THROW(movies->Post(), EAbort);
  EXPECT_EQ(movies->State(), dsEdit);  // the change is still there to post again
  movies->Post();
  EXPECT_EQ(movies->Cell(0, "YEAR"), Variant(2));

  movies->FailingPosts = 1;
  // Without a handler the original error reaches the caller, and the typed 3 stays in the field.
  movies->OnPostError = nullptr;
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(3);
  EXPECT_THROW(movies->Post(), EDatabaseError);
  EXPECT_EQ(movies->FieldByName("YEAR").AsInteger(), 3);
}

TEST_F(DataSetStateTest, RequiredFieldsMustHaveAValue) {
  movies->Open();
  // The requirement is checked when the record is posted, not when it is begun: Append succeeds
  // without a year. The refused record stays in insert state and no row is stored.
  movies->FieldByName("YEAR").SetRequired(true);
  movies->Append();
  movies->FieldByName("TITLE").SetAsString("No year");
  try {
    movies->Post();
    FAIL() << "posted without a year";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'YEAR' must have a value");
  }
  EXPECT_EQ(movies->State(), dsInsert);
  EXPECT_EQ(movies->RowCount(), 5);
}

TEST_F(DataSetStateTest, LinksHearStateAndUpdateNotifications) {
  // The source and link are attached before Open, so that the link hears the dataset become
  // active.
  TDataSource source(movies.get());
  RecordingLink link(source);
  std::vector<std::string> source_log;
  source.OnStateChange = [&](TDataSource& s) {
    source_log.push_back("state " + std::to_string(s.State()));
  };
  movies->Open();
  EXPECT_EQ(link.log, (Log{"active"}));
  link.log.clear();
  movies->Edit();
  EXPECT_EQ(link.log, (Log{"check browse mode", "editing", "record changed"}));
  link.log.clear();
  // Post first asks the links for their data, and the link writes this text into TITLE. No "record
  // changed" comes back for that write, and the title is stored with the same post.
  link.edit_text = "From the control";
  movies->Post();
  EXPECT_EQ(link.log, (Log{"update data", "check browse mode", "not editing", "dataset changed"}));
  EXPECT_EQ(movies->Cell(0, "TITLE"), Variant("From the control"));
  link.log.clear();
  // Emptied so that later calls of UpdateData write nothing into the record.
  link.edit_text.clear();
  movies->Edit();
  movies->FieldByName("YEAR").SetAsInteger(1);
  // A change to one field names that field, while starting an edit reports the record with no
  // field.
  EXPECT_EQ(link.log.back(), "record changed YEAR");
  movies->Cancel();
  link.log.clear();
  movies->FieldByName("YEAR").SetVisible(false);
  EXPECT_EQ(link.log, (Log{"layout changed"}));
  // A read-only link never edits; the source's AutoEdit decides whether a control may start.
  link.SetReadOnly(true);
  // Either block alone is enough to refuse: first the link's own read-only flag, then AutoEdit of
  // the source. The edit starts once both allow it.
  EXPECT_FALSE(link.Edit());
  link.SetReadOnly(false);
  source.AutoEdit = false;
  EXPECT_FALSE(link.Edit());
  source.AutoEdit = true;
  EXPECT_TRUE(link.Edit());
  movies->Cancel();
  link.log.clear();
  movies->Close();
  EXPECT_EQ(link.log, (Log{"inactive"}));
  // These are the numbers of TDataSetState: 1 is browse, reached by opening, and 0 is inactive,
  // after closing.
  EXPECT_EQ(source_log.front(), "state 1");
  EXPECT_EQ(source_log.back(), "state 0");
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

TEST(DataSetOpening, AFailedOpenLeavesTheDataSetClosed) {
  auto movies = test::Movies(3);
  int opened = 0;
  movies->AfterOpen = [&](TDataSet&) { ++opened; };
  // A field added by hand is checked against the record's columns when the dataset opens. An
  // unknown name makes Open throw, and AfterOpen does not run.
  TIntegerField& missing = movies->AddField<TIntegerField>("MISSING");
  try {
    movies->Open();
    FAIL() << "opened with a field the records do not have";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'MISSING' not found");
  }
  EXPECT_FALSE(movies->Active());
  EXPECT_EQ(opened, 0);
  movies->RemoveField(&missing);
  // YEAR exists in the records but as an integer, so a string field of that name is refused as
  // well.
  movies->AddField<TStringField>("YEAR", fkData, 4);  // a field of the wrong type
  EXPECT_THROW(movies->Open(), EDatabaseError);
  EXPECT_FALSE(movies->Active());
  movies->RemoveField(&movies->FieldByName("YEAR"));
  movies->Open();
  EXPECT_EQ(opened, 1);
  // With the hand-made fields removed, Open creates one field for each of the six columns.
  EXPECT_EQ(movies->FieldCount(), 6);  // no persistent fields left: the default ones
}

TEST(DataSetOpening, LinksAndSourcesMayGoInAnyOrder) {
  auto movies =
      std::make_unique<test::MemoryDataSet>(std::vector<test::Column>{{"TITLE", ftString, 10}});
  movies->AddRow({"One"});
  // Held by pointers so that the test can choose which object is destroyed first.
  auto source = std::make_unique<TDataSource>(movies.get());
  auto link = std::make_unique<test::RecordingLink>(*source, 3);
  movies->Open();
  EXPECT_TRUE(link->Active());
  source.reset();  // the link is left without a source
  EXPECT_FALSE(link->Active());
  EXPECT_EQ(link->DataSource(), nullptr);
  TDataSource second(movies.get());
  // The dataset is already open, so the link gets its rows right away: one record, although it has
  // room for three.
  link->SetDataSource(&second);
  EXPECT_EQ(link->RecordCount(), 1);
  // The source outlives its dataset here and must drop its pointer to it, as the link did with the
  // first source. Otherwise destroying them at the end of the test would touch a dead object.
  movies.reset();  // the dataset goes first
  EXPECT_EQ(second.DataSet(), nullptr);
  EXPECT_FALSE(link->Active());
}

}  // namespace
}  // namespace sorvel
